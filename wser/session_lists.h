// The record lists a host context knows: GetSList adds a list to the
// context it was made for, DeleteSList takes it off again.
#pragma once

#include "host/handles.h"

namespace kxv::wser {

// GetSList made `list` for `session`. False when the context could not
// note it for want of memory; the list stays usable then, only unknown to
// the context.
bool AddSessionList(HSess session, HList list);
// DeleteSList is about to free `list`, made for `session`.
void RemoveSessionList(HSess session, HList list);
// `session` is being destroyed: `list`, one of its lists, forgets it, so
// that a later DeleteSList does not reach for it (record_list.cpp).
void DetachFromSession(HList list);

}  // namespace kxv::wser
