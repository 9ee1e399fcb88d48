#include "viewer/serve/http_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/http/span_body.hpp>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kxv::viewer::serve {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// The largest piece of a streamed body read and written at a time.
constexpr std::size_t kPieceBytes = 1 << 20;

// Threads that run tasks in the order they were given.
class TaskThreads {
 public:
  explicit TaskThreads(unsigned count) {
    for (unsigned i = 0; i < std::max(count, 1u); ++i) threads_.emplace_back([this] { Loop(); });
  }
  ~TaskThreads() { Join(); }

  void Post(std::function<void()> task) {
    {
      const std::lock_guard hold(lock_);
      tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
  }

  // Runs what was given and ends the threads.
  void Join() {
    {
      const std::lock_guard hold(lock_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

 private:
  void Loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock hold(lock_);
        ready_.wait(hold, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

void SplitTarget(std::string_view target, HttpRequest& req) {
  const std::size_t q = target.find('?');
  req.path = PercentDecode(std::string(target.substr(0, q)), false);
  if (q == std::string_view::npos) return;
  std::string_view query = target.substr(q + 1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view part = query.substr(0, amp);
    if (!part.empty()) {
      const std::size_t eq = part.find('=');
      req.params.emplace_back(PercentDecode(std::string(part.substr(0, eq)), true),
                              eq == std::string_view::npos
                                  ? ""
                                  : PercentDecode(std::string(part.substr(eq + 1)), true));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
}

// What a head or body that could not be read is answered, or 0 for a
// connection that is only closed (gone, timed out).
std::pair<int, const char*> ReadFailure(const beast::error_code& ec) {
  if (ec == http::error::header_limit) {
    return {431, "the request's header is too large; send fewer or shorter fields"};
  }
  if (ec == http::error::body_limit) {
    return {413, "the request's body is too large"};
  }
  if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
      ec.value() >= static_cast<int>(http::error::bad_line_ending) &&
      ec.value() <= static_cast<int>(http::error::bad_obs_fold)) {
    return {400, "the request is not well-formed HTTP"};
  }
  return {0, nullptr};
}

class Connection;

}  // namespace

struct HttpServer::Impl {
  HttpLimits limits;
  Answer answer;
  Refusal refusal;
  // Before the loop: the connections it still holds leave the list as it
  // goes.
  std::mutex open_lock;
  std::list<std::weak_ptr<Connection>> open;  // oldest first
  // One loop for each reading thread, which alone runs it: a connection
  // belongs to one loop, and its steps follow each other on one thread
  // without being handed between threads.
  std::vector<std::unique_ptr<net::io_context>> loops;
  std::vector<net::executor_work_guard<net::io_context::executor_type>> keep_running;
  std::atomic<std::size_t> next_loop = 0;
  tcp::acceptor acceptor;
  net::steady_timer accept_pause;
  TaskThreads answering;
  std::atomic<bool> stopped = false;

  // Makes room for one more connection.
  void Admit();

  Impl(const HttpLimits& l, Answer a, Refusal r)
      : limits(l),
        answer(std::move(a)),
        refusal(std::move(r)),
        loops(MakeLoops(l.io_threads)),
        keep_running(KeepRunning(loops)),
        acceptor(loops.front()->get_executor()),
        accept_pause(acceptor.get_executor()),
        answering(l.answer_threads) {}

  void Accept();

  static std::vector<std::unique_ptr<net::io_context>> MakeLoops(unsigned count) {
    std::vector<std::unique_ptr<net::io_context>> made;
    for (unsigned i = 0; i < std::max(count, 1u); ++i) {
      made.push_back(std::make_unique<net::io_context>(1));
    }
    return made;
  }
  // Until Stop, a loop runs even with nothing to do yet.
  static std::vector<net::executor_work_guard<net::io_context::executor_type>> KeepRunning(
      const std::vector<std::unique_ptr<net::io_context>>& all) {
    std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
    for (const auto& loop : all) guards.push_back(net::make_work_guard(*loop));
    return guards;
  }
};

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, HttpServer::Impl& server)
      : stream_(std::move(socket)), server_(server) {}

  ~Connection() {
    if (!listed_) return;
    const std::lock_guard hold(server_.open_lock);
    server_.open.erase(in_open_);
  }

  void Start() {
    {
      const std::lock_guard hold(server_.open_lock);
      in_open_ = server_.open.insert(server_.open.end(), weak_from_this());
      listed_ = true;
    }
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->ReadHead(); });
  }

  // Closes the connection, from any thread, when it is still waiting for
  // a request's head; answers whether it was.
  bool CloseIfWaiting() {
    if (!waiting_.exchange(false)) return false;
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->Close(); });
    return true;
  }

 private:
  using StringResponse = http::response<http::string_body>;
  using SharedResponse = http::response<http::span_body<const char>>;

  struct Streamed {
    http::response<http::buffer_body> message;
    std::optional<http::response_serializer<http::buffer_body>> serializer;
    std::shared_ptr<HttpResponse> source;
    std::string piece;
    uint64_t offset = 0;
  };

  void ReadHead() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.limits.max_head_bytes));
    parser_->body_limit(server_.limits.max_body_bytes);
    // One deadline for the wait, the head and the body: a client that
    // trickles its request in is closed at the same time as one that
    // sends nothing.
    stream_.expires_after(server_.limits.head_deadline);
    waiting_ = true;
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHead(ec); });
  }

  void OnHead(beast::error_code ec) {
    if (ec) return Failed(ec);
    const auto& head = parser_->get();
    const auto fields = static_cast<std::size_t>(std::distance(head.begin(), head.end()));
    if (fields > server_.limits.max_headers) {
      return Refuse(431, "the request has too many header fields");
    }
    if (head.count(http::field::host) != 1) {
      return Refuse(400, "the request must name one Host");
    }
    // Only the framing this server and every proxy read alike.
    if (head.count(http::field::transfer_encoding) > 1 ||
        (head.count(http::field::transfer_encoding) == 1 &&
         !beast::iequals(head[http::field::transfer_encoding], "chunked"))) {
      return Refuse(400, "the only transfer coding taken is chunked");
    }
    if (parser_->is_done()) return OnRequest();
    if (beast::iequals(head[http::field::expect], "100-continue")) {
      net::async_write(stream_, net::buffer(kContinue, sizeof kContinue - 1),
                       [self = shared_from_this()](beast::error_code e, std::size_t) {
                         if (e) return self->Close();
                         self->ReadBody();
                       });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return self->Failed(ec);
                       self->OnRequest();
                     });
  }

  void Failed(const beast::error_code& ec) {
    const auto [status, message] = ReadFailure(ec);
    if (status == 0) return Close();
    Refuse(status, message);
  }

  void Refuse(int status, const std::string& message) {
    auto res = std::make_shared<HttpResponse>();
    res->status = status;
    server_.refusal(status, message, *res);
    keep_alive_ = false;
    refused_ = true;
    Write(res);
  }

  // After a refusal, what the client still sends is read and dropped for
  // a moment: closing with unread bytes would reset the connection, and
  // the client might lose the answer that tells it why.
  void Linger() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(std::chrono::seconds(1));
    Drain();
  }

  void Drain() {
    buffer_.consume(buffer_.size());
    stream_.async_read_some(buffer_.prepare(kLingerPiece),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->lingered_ += n;
                              if (ec || self->lingered_ > kLingerBytes) return self->Close();
                              self->Drain();
                            });
  }

  void OnRequest() {
    waiting_ = false;
    auto& message = parser_->get();
    auto req = std::make_shared<HttpRequest>();
    req->method = std::string(message.method_string());
    SplitTarget(std::string_view(message.target().data(), message.target().size()), *req);
    for (const auto& f : message) {
      req->headers.emplace_back(Lower({f.name_string().data(), f.name_string().size()}),
                                std::string(f.value()));
    }
    req->body = std::move(message.body());
    gone_ = std::make_shared<std::atomic<bool>>(false);
    req->gone = gone_;
    keep_alive_ = message.keep_alive();
    parser_.reset();
    stream_.expires_never();
    // Most requests (pages in the cache, the front end) are answered here
    // at once: handing them to another thread and back would cost more
    // than the answer.
    if (auto res = AnsweredAtOnce(*req)) return Write(res);
    WatchForClose();
    server_.answering.Post([self = shared_from_this(), req] {
      auto res = std::make_shared<HttpResponse>();
      try {
        self->server_.answer(*req, *res);
      } catch (const std::exception&) {
        *res = HttpResponse();
        res->status = 500;
        self->server_.refusal(500, "the request could not be answered", *res);
      }
      net::post(self->stream_.get_executor(), [self, res] { self->Write(res); });
    });
  }

  // The answer to `req` made on this thread, or null when it must wait
  // for one of the answering threads.
  std::shared_ptr<HttpResponse> AnsweredAtOnce(HttpRequest& req) {
    auto res = std::make_shared<HttpResponse>();
    req.may_wait = false;
    try {
      server_.answer(req, *res);
    } catch (const HttpRequest::MustWait&) {
      req.may_wait = true;
      return nullptr;
    } catch (const std::exception&) {
      *res = HttpResponse();
      res->status = 500;
      server_.refusal(500, "the request could not be answered", *res);
    }
    return res;
  }

  // While a request is answered, the end of its connection is watched
  // for, so that the work for a client that went away can stop.
  void WatchForClose() {
    watching_ = true;
    stream_.socket().async_wait(
        tcp::socket::wait_read, [self = shared_from_this(), gone = gone_](beast::error_code ec) {
          if (ec == net::error::operation_aborted) return;
          char byte = 0;
          const ssize_t n =
              ::recv(self->stream_.socket().native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
          // A next request sent early is not an end.
          if (n > 0) return;
          if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !ec) {
            if (self->watching_ && self->gone_ == gone) {
              self->WatchForClose();
            }
            return;
          }
          gone->store(true);
        });
  }

  void StopWatching() {
    if (!watching_) return;
    watching_ = false;
    beast::error_code ignored;
    stream_.socket().cancel(ignored);
  }

  template <typename Body>
  void SetHead(http::response<Body>& message, const HttpResponse& res) const {
    message.version(11);
    message.result(static_cast<unsigned>(res.status));
    for (const auto& [k, v] : res.headers) message.set(k, v);
    if (!res.content_type.empty()) message.set(http::field::content_type, res.content_type);
    message.keep_alive(keep_alive_);
  }

  void Write(const std::shared_ptr<HttpResponse>& res) {
    if (res->stream) return WriteStreamed(res);
    stream_.expires_after(server_.limits.write_deadline);
    if (res->shared_body) {
      // Sent from where it is kept, which the answer holds until written.
      auto message = std::make_shared<SharedResponse>();
      SetHead(*message, *res);
      message->body() = {res->shared_body->data(), res->shared_body->size()};
      message->prepare_payload();
      http::async_write(stream_, *message,
                        [self = shared_from_this(), message, res](
                            beast::error_code ec, std::size_t) { self->Written(ec); });
      return;
    }
    auto message = std::make_shared<StringResponse>();
    SetHead(*message, *res);
    message->body() = std::move(res->body);
    message->prepare_payload();
    http::async_write(stream_, *message,
                      [self = shared_from_this(), message](beast::error_code ec, std::size_t) {
                        self->Written(ec);
                      });
  }

  void WriteStreamed(const std::shared_ptr<HttpResponse>& res) {
    auto s = std::make_shared<Streamed>();
    s->source = res;
    SetHead(s->message, *res);
    s->message.content_length(res->stream_size);
    s->message.body().data = nullptr;
    s->message.body().more = true;
    s->serializer.emplace(s->message);
    stream_.expires_after(server_.limits.write_deadline);
    http::async_write_header(stream_, *s->serializer,
                             [self = shared_from_this(), s](beast::error_code ec, std::size_t) {
                               if (ec) return self->Written(ec);
                               self->WritePiece(s);
                             });
  }

  void WritePiece(const std::shared_ptr<Streamed>& s) {
    if (gone_ && gone_->load()) return Close();
    auto& body = s->message.body();
    if (s->offset < s->source->stream_size) {
      s->piece =
          s->source->stream(s->offset, static_cast<std::size_t>(std::min<uint64_t>(
                                           kPieceBytes, s->source->stream_size - s->offset)));
      // A body that ends early cannot be told any more: the connection
      // ends, and the client sees the answer cut short.
      if (s->piece.empty()) return Close();
      body.data = s->piece.data();
      body.size = s->piece.size();
      body.more = true;
    } else {
      s->piece.clear();
      body.data = nullptr;
      body.size = 0;
      body.more = false;
    }
    stream_.expires_after(server_.limits.write_deadline);
    http::async_write(stream_, *s->serializer,
                      [self = shared_from_this(), s](beast::error_code ec, std::size_t) {
                        if (ec == http::error::need_buffer) ec = {};
                        if (ec) return self->Written(ec);
                        s->offset += s->piece.size();
                        if (s->serializer->is_done()) return self->Written({});
                        self->WritePiece(s);
                      });
  }

  void Written(const beast::error_code& ec) {
    StopWatching();
    if (refused_ && !ec) return Linger();
    if (ec || !keep_alive_ || (gone_ && gone_->load())) return Close();
    gone_.reset();
    ReadHead();
  }

  void Close() {
    StopWatching();
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

  static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
  static constexpr std::size_t kLingerPiece = 64 * 1024;
  static constexpr std::size_t kLingerBytes = 4 << 20;

  beast::tcp_stream stream_;
  HttpServer::Impl& server_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<std::atomic<bool>> gone_;
  bool keep_alive_ = true;
  bool watching_ = false;
  bool refused_ = false;
  std::size_t lingered_ = 0;
  std::atomic<bool> waiting_ = false;  // for a request's head or body
  std::list<std::weak_ptr<Connection>>::iterator in_open_;
  bool listed_ = false;
};

}  // namespace

void HttpServer::Impl::Admit() {
  // Held until the lock is let go: the last hold of a connection, let go
  // under the lock, would take it again to leave the list.
  std::vector<std::shared_ptr<Connection>> held;
  {
    const std::lock_guard hold(open_lock);
    if (open.size() < limits.max_connections) return;
    held.reserve(open.size());
    for (const auto& w : open) {
      if (auto c = w.lock()) held.push_back(std::move(c));
    }
  }
  for (const auto& c : held) {
    if (c->CloseIfWaiting()) return;
  }
}

void HttpServer::Impl::Accept() {
  net::io_context& loop = *loops[next_loop.fetch_add(1) % loops.size()];
  acceptor.async_accept(loop.get_executor(), [this](beast::error_code ec, tcp::socket socket) {
    if (stopped) return;
    if (ec) {
      // Out of descriptors, most likely: the clients already connected
      // are answered and closed meanwhile.
      accept_pause.expires_after(std::chrono::milliseconds(50));
      accept_pause.async_wait([this](beast::error_code) {
        if (!stopped) Accept();
      });
      return;
    }
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    Admit();
    std::make_shared<Connection>(std::move(socket), *this)->Start();
    Accept();
  });
}

HttpServer::HttpServer(const HttpLimits& limits, Answer answer, Refusal refusal)
    : impl_(std::make_unique<Impl>(limits, std::move(answer), std::move(refusal))) {}

HttpServer::~HttpServer() {
  Stop();
  // The answers still being made end before the connections they write
  // to go away with the loop.
  impl_->answering.Join();
}

int HttpServer::Bind(const std::string& address, int port, std::string* error) {
  beast::error_code ec;
  const net::ip::address ip =
      net::ip::make_address(address == "localhost" ? "127.0.0.1" : address, ec);
  if (ec) {
    *error = "'" + address + "' is not an IP address";
    return -1;
  }
  const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
  tcp::acceptor& a = impl_->acceptor;
  a.open(endpoint.protocol(), ec);
  // Never SO_REUSEPORT: another program could then listen on the same
  // port and take half of the requests, tokens and all.
  if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(endpoint, ec);
  if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    *error = ec.message();
    beast::error_code ignored;
    a.close(ignored);
    return -1;
  }
  return a.local_endpoint().port();
}

void HttpServer::Run() {
  Impl& s = *impl_;
  if (s.stopped) return;
  net::post(s.acceptor.get_executor(), [&s] { s.Accept(); });
  std::vector<std::thread> more;
  for (std::size_t i = 1; i < s.loops.size(); ++i) {
    more.emplace_back([&s, i] { s.loops[i]->run(); });
  }
  s.loops.front()->run();
  for (std::thread& t : more) t.join();
}

void HttpServer::Stop() {
  Impl& s = *impl_;
  s.stopped = true;
  net::post(s.acceptor.get_executor(), [&s] {
    beast::error_code ignored;
    s.acceptor.close(ignored);
  });
  for (const auto& loop : s.loops) loop->stop();
}

}  // namespace kxv::viewer::serve
