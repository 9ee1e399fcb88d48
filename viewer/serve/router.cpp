/*
 * Picks the first route whose pattern and method both fit, and tells a path known only under other
 * methods from an unknown one.
 */
#include "viewer/serve/router.h"

namespace kxv::viewer::serve {

void Router::Add(const std::string& method, const std::string& pattern, Handler handler,
                 bool at_once) {
  routes_.push_back({method, std::regex(pattern), std::move(handler), at_once});
}

Router::Outcome Router::Dispatch(HttpRequest& req, HttpResponse& res) const {
  bool path_known = false;
  for (const Route& r : routes_) {
    std::smatch m;
    if (!std::regex_match(req.path, m, r.pattern)) continue;
    path_known = true;
    if (r.method != req.method) continue;
    // Comes before the handler, so a request sent on to a waiting thread has not half run here.
    if (!r.at_once) req.RequireWait();
    req.matches.assign(m.begin(), m.end());
    r.handler(req, res);
    return Outcome::kAnswered;
  }
  return path_known ? Outcome::kWrongMethod : Outcome::kNoPath;
}

}  // namespace kxv::viewer::serve
