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
  // HttpRequest::matches.
  void Get(const std::string& pattern, Handler handler) { Add("GET", pattern, std::move(handler)); }
  void Post(const std::string& pattern, Handler handler) {
    Add("POST", pattern, std::move(handler));
  }
  void Add(const std::string& method, const std::string& pattern, Handler handler);

  enum class Outcome { kAnswered, kNoPath, kWrongMethod };
  // Runs the handler of the first route that matches, with the request's
  // matches filled in.
  Outcome Dispatch(HttpRequest& req, HttpResponse& res) const;

 private:
  struct Route {
    std::string method;
    std::regex pattern;
    Handler handler;
  };
  std::vector<Route> routes_;
};

}  // namespace kxv::viewer::serve
