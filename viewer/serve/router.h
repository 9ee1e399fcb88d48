// Which handler answers a request: routes of a method and a pattern of
// the path, tried in the order they were added. Whatever the server
// offers (the front end, the JSON interface, more views) is added as
// routes; nothing else needs to change.
#pragma once

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "viewer/serve/http_message.h"

namespace kxv::viewer::serve {

using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;

class Router {
 public:
  // `pattern` must match the whole path; its groups land in
  // HttpRequest::matches. The handler may wait: a request that may not
  // (HttpRequest::may_wait) is sent on to one that may before it runs.
  void Get(const std::string& pattern, Handler handler) {
    Add("GET", pattern, std::move(handler), false);
  }
  void Post(const std::string& pattern, Handler handler) {
    Add("POST", pattern, std::move(handler), false);
  }
  // A handler that answers at once, or calls HttpRequest::RequireWait
  // before anything that waits.
  void GetAtOnce(const std::string& pattern, Handler handler) {
    Add("GET", pattern, std::move(handler), true);
  }
  void Add(const std::string& method, const std::string& pattern, Handler handler, bool at_once);

  enum class Outcome { kAnswered, kNoPath, kWrongMethod };
  // Runs the handler of the first route that matches, with the request's
  // matches filled in. Throws HttpRequest::MustWait as the handlers do.
  Outcome Dispatch(HttpRequest& req, HttpResponse& res) const;

 private:
  struct Route {
    std::string method;
    std::regex pattern;
    Handler handler;
    bool at_once;
  };
  std::vector<Route> routes_;
};

}  // namespace kxv::viewer::serve
