// A request as the server's handlers see it, and the answer they fill in:
// plain values, so that the routes and their tests need nothing of the
// library that speaks HTTP.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kxv::viewer::serve {

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string path;    // the target before '?', percent-decoded
  std::vector<std::pair<std::string, std::string>> params;   // the query, decoded
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  // What the route's pattern captured, [0] the whole path.
  std::vector<std::string> matches;
  // Set once the client has closed its connection: work for it may stop.
  std::shared_ptr<const std::atomic<bool>> gone;
  // False while the request is tried on the thread that read it, which
  // answers at once what needs no waiting (a page in the cache, the front
  // end) and must never wait: a handler that would wait (for drawing, a
  // scan, a search) calls RequireWait first, and the request is answered
  // again from the start by a thread that may.
  bool may_wait = true;
  struct MustWait {};  // thrown by RequireWait; not an error
  void RequireWait() const {
    if (!may_wait) throw MustWait{};
  }

  // The first value of the query parameter `name`; empty when absent.
  std::string Param(const std::string& name) const;
  bool HasParam(const std::string& name) const;
  // The first value of header `name` (in lower case); empty when absent.
  std::string Header(const std::string& name) const;
  std::size_t HeaderCount(const std::string& name) const;
  bool Gone() const { return gone && gone->load(std::memory_order_relaxed); }
};

// Up to `count` bytes of a body from `offset`; empty at its end or when
// the body cannot be read.
using BodyReader = std::function<std::string(uint64_t offset, std::size_t count)>;

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string content_type;
  std::string body;
  // A body kept elsewhere (a page in the cache), sent from there without
  // a copy; in place of `body` when set.
  std::shared_ptr<const std::string> shared_body;
  // A body too large to hold: `stream_size` bytes read piece by piece.
  BodyReader stream;
  uint64_t stream_size = 0;

  void SetHeader(const std::string& name, const std::string& value);
  void SetContent(std::string content, std::string type) {
    body = std::move(content);
    content_type = std::move(type);
  }
  void SetContent(std::shared_ptr<const std::string> content, std::string type) {
    shared_body = std::move(content);
    content_type = std::move(type);
  }
};

// `text` with %XX and (in a query) '+' decoded.
std::string PercentDecode(const std::string& text, bool plus_is_space);

}  // namespace kxv::viewer::serve
