#pragma once
// One HTTP/1.1 connection of the stand-in: reads requests one at a time within fixed bounds
// (header size, body size by declared length or as chunks arrive, time for each phase), hands
// each whole request to the server and writes its answer. A connection never holds more than one
// request's worth of input, and stops reading while its unread answers pass a bound, so a peer
// that sends without reading, or sends slowly, costs a bounded amount and is closed in time.

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <map>

class QTcpSocket;

namespace grivvet::standin {

struct HttpLimits {
  qsizetype maxHeaderBytes = 16 * 1024;
  // Bodies above this are refused with 413 (by the declared length before any of it is read).
  qsizetype maxBodyBytes = 1024 * 1024;
  // Answers written but not yet taken by the peer; above this no further request is read.
  qsizetype maxQueuedAnswerBytes = 1024 * 1024;
  int maxConnections = 256;
  std::chrono::milliseconds idle{30'000};     // between requests, and while answers stay unread
  std::chrono::milliseconds headers{10'000};  // from a request's first byte to its blank line
  std::chrono::milliseconds body{30'000};     // from the blank line to the body's last byte
};

struct HttpRequest {
  QByteArray method;
  QUrl url;                                  // the request target: path and query
  std::map<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
  QByteArray value(const QByteArray& lowerName) const {
    const auto it = headers.find(lowerName);
    return it == headers.end() ? QByteArray() : it->second;
  }
};

struct HttpReply {
  enum class After { keepOpen, close, abort };
  int status = 200;
  QByteArray body;
  QByteArray contentType = "text/plain; charset=utf-8";
  QByteArray location;
  After after = After::keepOpen;

  // An answer after which the connection ends.
  static HttpReply closing(int status, QByteArray text) {
    HttpReply r;
    r.status = status;
    r.body = std::move(text);
    r.after = After::close;
    return r;
  }
  // No answer: the connection is cut.
  static HttpReply cut() {
    HttpReply r;
    r.after = After::abort;
    return r;
  }
};

class HttpConnection final : public QObject {
 public:
  // Called once per whole request; the answer goes to reply(), now or later.
  using Handler = std::function<void(HttpConnection&, const HttpRequest&)>;

  HttpConnection(QTcpSocket* socket, const HttpLimits& limits, Handler handler,
                 QObject* parent = nullptr);
  ~HttpConnection() override;

  // The answer to the request handed over last. Reading resumes after it.
  void reply(const HttpReply& answer);
  // A request of it is being answered (the others wait for input or for their peer).
  bool busy() const { return phase_ == Phase::handling; }
  // Ends the connection without an answer.
  void closeNow();

 private:
  // lingering: after a refusal, input is read and dropped for a moment before the close, so that
  // the refusal reaches a peer still sending instead of being lost to a reset.
  enum class Phase { idle, headers, body, chunks, handling, lingering, closing };

  void readMore();
  // Parses what is buffered; false when more input is needed (or the connection ends).
  bool parseOne();
  bool parseHeaders();
  bool parseChunks();
  void dispatch();
  void refuse(int status, const QByteArray& text);
  void armTimer();
  void onTimeout();

  QTcpSocket* socket_;
  HttpLimits limits_;
  Handler handler_;
  QTimer timer_;
  Phase phase_ = Phase::idle;
  QByteArray buffer_;
  HttpRequest request_;
  qsizetype bodyLeft_ = 0;    // of a declared length
  qsizetype chunkLeft_ = -1;  // of the current chunk; -1 while its size line is awaited
  qsizetype lingerLeft_ = 0;  // input still dropped before the close
  bool dropBody_ = false;     // a body over the limit, small enough to read before the refusal
  bool closeAfter_ = false;
  bool parsing_ = false;
};

}  // namespace grivvet::standin
