// The HTTP side of the server: connections read and written without a
// thread each, so that slow or idle clients cost a socket and a timer,
// never a thread; a complete request is answered at once when it needs no
// waiting, else by a pool of threads, and a client that goes away is told
// to the work it asked for.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "viewer/serve/http_message.h"

namespace kxv::viewer::serve {

struct HttpLimits {
  // From the moment a connection waits for a request to the end of its
  // head (and of its small body): a slow or idle client is closed then.
  std::chrono::milliseconds head_deadline{10000};
  // For each piece of an answer to be taken by the client.
  std::chrono::milliseconds write_deadline{60000};
  std::size_t max_head_bytes = 64 * 1024;  // refused with 431 beyond
  std::size_t max_headers = 100;           // refused with 431 beyond
  std::size_t max_body_bytes = 64 * 1024;  // refused with 413 beyond, chunked or not
  // That read and write, and answer what needs no waiting.
  unsigned io_threads = 2;
  unsigned answer_threads = 64;  // requests that wait answered at once
  // Connections open at once; past it the oldest one still waiting for its
  // request's head is closed for the new one, so that a crowd of slow
  // clients never keeps out one that sends its request.
  std::size_t max_connections = 1000;
};

class HttpServer {
 public:
  // Answers a well-formed request: first on the thread that read it, with
  // HttpRequest::may_wait false, then, when it throws MustWait, again on
  // one of the answering threads.
  using Answer = std::function<void(HttpRequest&, HttpResponse&)>;
  // Fills in the refusal of a request that could not be read.
  using Refusal = std::function<void(int status, const std::string& message, HttpResponse&)>;

  HttpServer(const HttpLimits& limits, Answer answer, Refusal refusal);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on `address` ("localhost" too) and `port` (0: a free one);
  // answers the port, or -1 with `error` set.
  int Bind(const std::string& address, int port, std::string* error);
  // Serves until Stop; returns at once when Stop came first.
  void Run();
  // From any thread, any number of times.
  void Stop();

  struct Impl;  // what the connections share, in the source file

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace kxv::viewer::serve
