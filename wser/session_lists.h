// Which host context each record list was made for, so that a host can
// find the lists a filter keeps through the context it gave it.
#pragma once

#include "host/handles.h"

namespace kxv::wser {

// GetSList made `list` for `session`.
void RememberSessionList(HSess session, HList list);
// DeleteSList is about to free `list`.
void ForgetSessionList(HList list);

}  // namespace kxv::wser
