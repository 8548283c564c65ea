#include "http_connection.h"

#include <QTcpSocket>

namespace grivvet::standin {

namespace {

// Input is taken from the socket in slices of this size; with the socket's own buffer bounded
// the same way, a connection that is not being read from pushes back on its peer.
constexpr qsizetype kReadSlice = 64 * 1024;
// A body declared above the limit but below this is read and dropped before the 413, so that a
// client that sends it whole sees the answer rather than a reset; a larger one is refused at once.
constexpr qsizetype kMaxDrainBytes = 16 * 1024 * 1024;
// A chunk-size line (hex digits and extensions) is short.
constexpr qsizetype kMaxChunkLine = 1024;
// How long after a refusal input is still taken (from the last of it), and how much in all.
constexpr std::chrono::milliseconds kLinger{500};

const char* reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 302:
      return "Found";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 408:
      return "Request Timeout";
    case 413:
      return "Payload Too Large";
    case 421:
      return "Misdirected Request";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// A non-negative decimal or hex number of at most `maxDigits` digits, else -1.
qsizetype parseNumber(QByteArrayView text, int base, int maxDigits) {
  if (text.isEmpty() || text.size() > maxDigits) return -1;
  qsizetype value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0) return -1;
    value = value * base + digit;
  }
  return value;
}

}  // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, const HttpLimits& limits, Handler handler,
                               QObject* parent)
    : QObject(parent), socket_(socket), limits_(limits), handler_(std::move(handler)) {
  socket_->setParent(this);
  socket_->setReadBufferSize(kReadSlice);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &HttpConnection::onTimeout);
  connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::readMore);
  connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
    // Progress of a slow reader: its time starts again, and held requests may now go on.
    if (phase_ == Phase::idle) armTimer();
    readMore();
  });
  connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
  armTimer();
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::armTimer() {
  switch (phase_) {
    case Phase::idle:
    case Phase::closing:
      timer_.start(limits_.idle);
      break;
    case Phase::headers:
      timer_.start(limits_.headers);
      break;
    case Phase::body:
    case Phase::chunks:
      timer_.start(limits_.body);
      break;
    case Phase::handling:
      timer_.stop();
      break;
    case Phase::lingering:
      timer_.start(std::min(kLinger, limits_.idle));
      break;
  }
}

void HttpConnection::onTimeout() {
  switch (phase_) {
    case Phase::headers:
    case Phase::body:
    case Phase::chunks:
      refuse(408, "Request not received in time");
      break;
    case Phase::idle:
    case Phase::lingering:
      phase_ = Phase::closing;
      armTimer();
      socket_->disconnectFromHost();
      break;
    case Phase::closing:
      closeNow();
      break;
    case Phase::handling:
      break;
  }
}

void HttpConnection::closeNow() {
  phase_ = Phase::closing;
  timer_.stop();
  buffer_.clear();
  socket_->abort();
  deleteLater();
}

void HttpConnection::readMore() {
  if (parsing_) return;  // an answer given while a request is parsed: the loop goes on
  parsing_ = true;
  if (phase_ == Phase::lingering) {
    lingerLeft_ -= socket_->skip(lingerLeft_ + 1);
    if (lingerLeft_ < 0)
      closeNow();
    else
      armTimer();
  }
  for (;;) {
    if (phase_ == Phase::handling || phase_ == Phase::lingering || phase_ == Phase::closing) break;
    // Unread answers hold further requests back until the peer reads.
    if (socket_->bytesToWrite() > limits_.maxQueuedAnswerBytes) break;
    if (parseOne()) continue;
    if (socket_->bytesAvailable() <= 0) break;
    buffer_.append(socket_->read(kReadSlice));
  }
  parsing_ = false;
}

bool HttpConnection::parseOne() {
  switch (phase_) {
    case Phase::idle:
      if (buffer_.isEmpty()) return false;
      phase_ = Phase::headers;
      armTimer();
      return parseHeaders();
    case Phase::headers:
      return parseHeaders();
    case Phase::body: {
      const qsizetype take = std::min(bodyLeft_, buffer_.size());
      if (!dropBody_) request_.body.append(buffer_.constData(), take);
      buffer_.remove(0, take);
      bodyLeft_ -= take;
      if (bodyLeft_ > 0) return false;
      if (dropBody_) {
        refuse(413, "Request body too large");
        return true;
      }
      dispatch();
      return true;
    }
    case Phase::chunks:
      return parseChunks();
    case Phase::handling:
    case Phase::lingering:
    case Phase::closing:
      return false;
  }
  return false;
}

bool HttpConnection::parseHeaders() {
  const qsizetype end = buffer_.indexOf("\r\n\r\n");
  if (end < 0) {
    if (buffer_.size() > limits_.maxHeaderBytes) refuse(431, "Request headers too large");
    return buffer_.size() > limits_.maxHeaderBytes;
  }
  if (end + 4 > limits_.maxHeaderBytes) {
    refuse(431, "Request headers too large");
    return true;
  }
  const QList<QByteArray> lines = buffer_.left(end).split('\n');
  buffer_.remove(0, end + 4);
  request_ = {};
  dropBody_ = false;
  const QList<QByteArray> start = lines.front().trimmed().split(' ');
  if (start.size() != 3 || !start[2].startsWith("HTTP/1.") || start[1].isEmpty()) {
    refuse(400, "Malformed request line");
    return true;
  }
  request_.method = start[0];
  request_.url = QUrl::fromEncoded(start[1]);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray& line = lines[i];
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) {
      refuse(400, "Malformed header");
      return true;
    }
    request_.headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
  }
  const QByteArray connection = request_.value("connection").toLower();
  closeAfter_ =
      start[2] == "HTTP/1.0" ? !connection.contains("keep-alive") : connection.contains("close");

  const bool chunked = request_.value("transfer-encoding").toLower().contains("chunked");
  const bool hasLength = request_.headers.count("content-length") > 0;
  if (chunked && hasLength) {
    refuse(400, "Both a length and chunks");  // the classic way to smuggle a request
    return true;
  }
  if (chunked) {
    phase_ = Phase::chunks;
    chunkLeft_ = -1;
    armTimer();
    return true;
  }
  if (hasLength) {
    const qsizetype length = parseNumber(request_.value("content-length"), 10, 18);
    if (length < 0) {
      refuse(400, "Malformed Content-Length");
      return true;
    }
    if (length > limits_.maxBodyBytes) {
      if (length > kMaxDrainBytes) {
        refuse(413, "Request body too large");
        return true;
      }
      dropBody_ = true;  // read and dropped, then refused
    }
    bodyLeft_ = length;
    phase_ = Phase::body;
    armTimer();
    return true;
  }
  dispatch();
  return true;
}

bool HttpConnection::parseChunks() {
  for (;;) {
    if (chunkLeft_ > 0) {
      const qsizetype take = std::min(chunkLeft_, buffer_.size());
      request_.body.append(buffer_.constData(), take);
      buffer_.remove(0, take);
      chunkLeft_ -= take;
      if (chunkLeft_ > 0) return false;
      chunkLeft_ = -3;  // the CRLF after the data
    }
    const qsizetype eol = buffer_.indexOf("\r\n");
    if (eol < 0) {
      if (buffer_.size() > kMaxChunkLine) {
        refuse(400, "Malformed chunk");
        return true;
      }
      return false;
    }
    const QByteArray line = buffer_.left(eol);
    buffer_.remove(0, eol + 2);
    if (chunkLeft_ == -3) {
      if (!line.isEmpty()) {
        refuse(400, "Malformed chunk");
        return true;
      }
      chunkLeft_ = -1;
      continue;
    }
    if (chunkLeft_ == -2) {  // trailers, up to the blank line
      if (line.isEmpty()) {
        dispatch();
        return true;
      }
      continue;
    }
    const qsizetype semicolon = line.indexOf(';');
    const qsizetype size =
        parseNumber(line.left(semicolon < 0 ? line.size() : semicolon).trimmed(), 16, 15);
    if (size < 0) {
      refuse(400, "Malformed chunk");
      return true;
    }
    if (size > limits_.maxBodyBytes - request_.body.size()) {
      refuse(413, "Request body too large");
      return true;
    }
    chunkLeft_ = size == 0 ? -2 : size;
  }
}

void HttpConnection::dispatch() {
  phase_ = Phase::handling;
  armTimer();
  handler_(*this, request_);
}

void HttpConnection::reply(const HttpReply& answer) {
  if (phase_ != Phase::handling) return;
  if (answer.after == HttpReply::After::abort) {
    closeNow();
    return;
  }
  const bool close = closeAfter_ || answer.after == HttpReply::After::close;
  QByteArray raw = "HTTP/1.1 " + QByteArray::number(answer.status) + " " +
                   reasonPhrase(answer.status) + "\r\nContent-Type: " + answer.contentType +
                   "\r\nContent-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
  if (!answer.location.isEmpty()) raw += "Location: " + answer.location + "\r\n";
  if (close) raw += "Connection: close\r\n";
  raw += "\r\n";
  raw += answer.body;
  socket_->write(raw);
  request_ = {};
  if (close) {
    phase_ = Phase::closing;
    buffer_.clear();
    armTimer();
    socket_->disconnectFromHost();
    return;
  }
  phase_ = Phase::idle;
  armTimer();
  readMore();
}

void HttpConnection::refuse(int status, const QByteArray& text) {
  // The request is not served: its answer is the refusal, and the connection ends after it.
  HttpReply answer = HttpReply::closing(status, text);
  socket_->write("HTTP/1.1 " + QByteArray::number(status) + " " + reasonPhrase(status) +
                 "\r\nContent-Type: " + answer.contentType + "\r\nContent-Length: " +
                 QByteArray::number(text.size()) + "\r\nConnection: close\r\n\r\n" + text);
  request_ = {};
  buffer_.clear();
  phase_ = Phase::lingering;
  lingerLeft_ = kMaxDrainBytes;
  armTimer();
}

}  // namespace grivvet::standin
