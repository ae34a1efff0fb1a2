/*
 * Keeps one running program per user through a local socket. A new start first tries to reach a
 * listening instance; if one run by the same user answers, it sends that instance its file
 * arguments and ends, and otherwise it listens itself. HandOverToRunningInstance takes a lock file
 * and Listen releases it, so checking for a server and starting one both happen under the lock.
 * Arguments travel as a 4-byte big-endian count followed, for each string, by its 4-byte length
 * and its bytes; DecodeArguments reads them back as the data arrives.
 */
#include "app/single_instance.h"
#include "app/path_text.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QLocalSocket>

#include "shared/program_environment.h"

namespace qs {
namespace {

constexpr int kConnectTimeoutMs = 2000;
constexpr int kWriteTimeoutMs = 5000;
constexpr int kLockTimeoutMs = 5000;

void AppendUint32(std::string& out, std::uint32_t value) {
  // Most significant byte first: 258 gives the bytes 00 00 01 02.
  out.push_back(static_cast<char>((value >> 24) & 0xFF));
  out.push_back(static_cast<char>((value >> 16) & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
  out.push_back(static_cast<char>(value & 0xFF));
}

bool ReadUint32(std::string_view bytes, std::size_t& pos, std::uint32_t& value) {
  // pos never exceeds the size here, so the subtraction cannot wrap; fewer than 4 bytes left means
  // more data is needed.
  if (bytes.size() - pos < 4) return false;
  value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[pos++]);
  return true;
}

// True when the process at the other end of `fd` runs as this user.
bool PeerIsThisUser(qintptr fd) {
  struct ucred cred {};
  socklen_t length = sizeof cred;
  if (fd < 0 || getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) {
    return false;
  }
  return cred.uid == getuid();
}

}  // namespace

std::string EncodeArguments(const std::vector<std::string>& args) {
  std::string out;
  // For example, {"ab"} encodes as count 1, length 2, then "ab": 10 bytes in all.
  AppendUint32(out, static_cast<std::uint32_t>(args.size()));
  for (const std::string& arg : args) {
    AppendUint32(out, static_cast<std::uint32_t>(arg.size()));
    out += arg;
  }
  return out;
}

DecodeResult DecodeArguments(std::string_view bytes, std::vector<std::string>& args) {
  args.clear();
  // Input longer than kMaxHandOverBytes is malformed at once, so the receiver aborts instead of
  // waiting for more.
  if (bytes.size() > kMaxHandOverBytes) return DecodeResult::kMalformed;
  std::size_t pos = 0;
  std::uint32_t count = 0;
  // kIncomplete tells the caller to wait for more bytes; in that case `args` may hold the strings
  // read so far.
  if (!ReadUint32(bytes, pos, count)) return DecodeResult::kIncomplete;
  if (count > kMaxHandOverArguments) return DecodeResult::kMalformed;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t length = 0;
    if (!ReadUint32(bytes, pos, length)) return DecodeResult::kIncomplete;
    if (length > kMaxHandOverBytes) return DecodeResult::kMalformed;
    if (bytes.size() - pos < length) return DecodeResult::kIncomplete;
    args.emplace_back(bytes.substr(pos, length));
    pos += length;
  }
  // Bytes after the last string make the message malformed, and no partial result is returned.
  if (pos != bytes.size()) {
    args.clear();
    return DecodeResult::kMalformed;
  }
  return DecodeResult::kComplete;
}

QString InstanceSocketPath(const QString& instance_name) {
  // The runtime folder is the user's own (mode 0700); the temporary folder
  // is shared, so the user id goes into the name there.
  const ProgramEnvironment& env = ProgramEnvironment::Current();
  const std::string& runtime = env.runtime_folder;
  struct stat info {};
  // The runtime folder is used only when it exists, is a directory and belongs to this user.
  // Otherwise, for user 1000, the path is temp_folder + "/qova-strandel-<name>-1000.socket".
  if (!runtime.empty() && stat(runtime.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
      info.st_uid == getuid()) {
    return PathToQString(runtime) + "/qova-strandel-" + instance_name + ".socket";
  }
  return PathToQString(env.temp_folder) + "/qova-strandel-" + instance_name + "-" +
         QString::number(getuid()) + ".socket";
}

SingleInstance::SingleInstance(const QString& instance_name, QObject* parent)
    : QObject(parent), socket_path_(InstanceSocketPath(instance_name)) {
  // The socket file is made accessible to this user only.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::HandOverToRunningInstance(const std::vector<std::string>& args) {
  lock_ = std::make_unique<QLockFile>(socket_path_ + ".lock");
  lock_->setStaleLockTime(0);                          // a lock of a dead process is stale at once
  if (!lock_->tryLock(kLockTimeoutMs)) lock_.reset();  // go on without it

  QLocalSocket socket;
  socket.connectToServer(socket_path_);
  // If no server answers within 2 seconds, this start becomes the instance, and the lock, if held,
  // stays until Listen.
  if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
  // Only a program of this user is the running instance; a socket of
  // anyone else there gets no paths, and this start runs on its own.
  if (!PeerIsThisUser(socket.socketDescriptor())) {
    socket.abort();
    return false;
  }
  // The lock is released here, since a running instance exists and this start will end.
  lock_.reset();
  // With no arguments, the connection alone counts as the hand-over.
  if (!args.empty()) {
    const std::string message = EncodeArguments(args);
    socket.write(message.data(), static_cast<qint64>(message.size()));
    // Keeps waiting until all bytes are written or a 5-second wait fails.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kWriteTimeoutMs)) {
    }
  }
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kWriteTimeoutMs);
  return true;
}

bool SingleInstance::Listen() {
  bool listening = server_.listen(socket_path_);
  if (!listening && server_.serverError() == QAbstractSocket::AddressInUseError) {
    // Nobody answered there (checked under the lock): a socket left by a
    // program that died.
    QLocalServer::removeServer(socket_path_);
    listening = server_.listen(socket_path_);
  }
  // The lock is released whether or not listening worked; from now on the server answers later
  // starts.
  lock_.reset();
  return listening;
}

void SingleInstance::OnNewConnection() {
  // Drains every pending connection, since one signal may stand for several.
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    if (!PeerIsThisUser(socket->socketDescriptor())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // Each connection gets its own buffer, which all copies of the lambda share.
    auto received = std::make_shared<std::string>();
    auto read = [this, socket, received] {
      const QByteArray bytes = socket->readAll();
      received->append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
      std::vector<std::string> args;
      switch (DecodeArguments(*received, args)) {
        case DecodeResult::kIncomplete:
          return;
        case DecodeResult::kComplete:
          received->clear();
          socket->disconnectFromServer();
          emit argumentsReceived(args);
          return;
        case DecodeResult::kMalformed:
          received->clear();
          socket->abort();
          return;
      }
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    // Each socket deletes itself once disconnected, whether after a complete message, an abort, or
    // the sender leaving.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Bytes that arrived before readyRead was connected are read at once.
    if (socket->bytesAvailable() > 0) read();
  }
}

}  // namespace qs
