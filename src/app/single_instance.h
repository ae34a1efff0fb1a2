// One running program per user: a second start hands its file arguments to
// the running one and ends without a window.
//
// The running instance listens on a local socket that only its user can
// reach: in $XDG_RUNTIME_DIR (private to the user), or else in the temporary
// folder with the user id in its name and owner-only permissions. Both ends
// check the peer's user id and drop a connection of anyone else, so no other
// user can add files to the list or read the paths handed over.
//
// A message is the whole argument list, each argument length-prefixed, so
// any byte of a path (blanks, quotes, line breaks, non-ASCII text) arrives
// unchanged. A second start without arguments connects and sends nothing.
//
// Threads: main thread only. HandOverToRunningInstance works before a
// QCoreApplication exists (it blocks for at most a few seconds); Listen needs
// the application object, since the server is driven by its event loop.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// The name the running instance is known by.
inline constexpr const char* kInstanceName = "{53F0DF5B-B69D-40B7-9B4C-FACDEFABCDEF}";

// Limits that keep a bogus peer from costing unbounded memory.
inline constexpr std::size_t kMaxHandOverArguments = 100000;
inline constexpr std::size_t kMaxHandOverBytes = 64u << 20;

// The bytes of one hand-over: a 4-byte big-endian count, then per argument
// a 4-byte big-endian length and the argument's bytes.
std::string EncodeArguments(const std::vector<std::string>& args);

enum class DecodeResult { kIncomplete, kComplete, kMalformed };
// Decodes a message received so far. kIncomplete: wait for more bytes;
// kMalformed: the message breaks the format or the limits (or has bytes
// after its end).
DecodeResult DecodeArguments(std::string_view bytes, std::vector<std::string>& args);

// The socket path for `instance_name` for the current user.
QString InstanceSocketPath(const QString& instance_name);

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(const QString& instance_name, QObject* parent = nullptr);
  ~SingleInstance() override;

  // AlreadyRunning: when another instance of this user runs, hands `args`
  // over to it and returns true; the caller then ends. A hand-over that
  // fails half way still returns true (the files are lost, the start ends).
  // Otherwise returns false, holding a lock until Listen() so that two
  // starts at the same moment cannot both become the running instance.
  bool HandOverToRunningInstance(const std::vector<std::string>& args);

  // Starts listening (after HandOverToRunningInstance returned false) and
  // releases the lock. False when the socket cannot be made; the program
  // then runs without the guard.
  bool Listen();

 signals:
  // A second start's arguments, on the main thread.
  void argumentsReceived(const std::vector<std::string>& args);

 private:
  void OnNewConnection();

  QString socket_path_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
};

}  // namespace qs
