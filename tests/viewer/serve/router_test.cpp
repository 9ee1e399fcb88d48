// Which handler answers a request, and which requests are sent on to a
// thread that may wait.
#include "viewer/serve/router.h"

#include <gtest/gtest.h>

#include <string>

namespace kxv::viewer::serve {
namespace {

TEST(RouterTest, ARequestThatMayNotWaitRunsOnlyTheHandlersThatAnswerAtOnce) {
  Router router;
  std::string ran;
  // An at-once handler runs even where waiting is not allowed. RequireWait throws MustWait only if
  // the request may not wait; `ran` is set before it, so "page 9" shows that the handler was
  // entered before it gave up.
  router.GetAtOnce("/pages/([0-9]+)", [&](const HttpRequest& req, HttpResponse&) {
    ran = "page " + req.matches[1];
    if (req.matches[1] == "9") req.RequireWait();  // not in the cache: drawn
  });
  router.Get("/find", [&](const HttpRequest&, HttpResponse&) { ran = "find"; });
  // The same path as above under another method: being answered at once belongs to the GET route,
  // so this POST is sent on with `ran` still empty.
  router.Post("/pages/([0-9]+)", [&](const HttpRequest&, HttpResponse&) { ran = "post"; });
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    bool may_wait;
    bool must_wait;   // thrown MustWait
    const char* ran;  // the handler that ran, "" for none
  };
  const Case cases[] = {
      {"at once, answered", "GET", "/pages/3", false, false, "page 3"},
      {"at once, but it would wait", "GET", "/pages/9", false, true, "page 9"},
      {"at once, on a thread that may wait", "GET", "/pages/9", true, false, "page 9"},
      {"a route that may wait, sent on", "GET", "/find", false, true, ""},
      {"a route that may wait, on its thread", "GET", "/find", true, false, "find"},
      {"a POST, sent on before it runs", "POST", "/pages/3", false, true, ""},
      {"no such path", "GET", "/nothing", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Several cases expect that no handler ran, and the name left by the case before would hide
    // that.
    ran.clear();
    HttpRequest req;
    req.method = c.method;
    req.path = c.path;
    req.may_wait = c.may_wait;
    HttpResponse res;
    bool thrown = false;
    try {
      router.Dispatch(req, res);
    } catch (const HttpRequest::MustWait&) {
      thrown = true;
    }
    EXPECT_EQ(thrown, c.must_wait);
    EXPECT_EQ(ran, c.ran);
  }
}

}  // namespace
}  // namespace kxv::viewer::serve
