/*
 * Keeps a thread-local stack of memos, each linked to the one before it by previous_. The
 * constructor pushes and the destructor pops, so memos must end in reverse order on the thread
 * that made them. Answers are looked up under the byte string keyFor() builds.
 */
#include "platform/LibavOpenMemo.h"

#include "platform/LibavInput.h"

namespace {

thread_local LibavOpenMemo* innermost = nullptr;

}  // namespace

LibavOpenMemo::LibavOpenMemo() : previous_(innermost) { innermost = this; }

LibavOpenMemo::~LibavOpenMemo() { innermost = previous_; }

LibavOpenMemo* LibavOpenMemo::current() { return innermost; }

QByteArray LibavOpenMemo::keyFor(const QString& path, const LibavOpenOptions& options) {
  // A path cannot contain a NUL byte, so it marks where the path ends: "/a.ts", non-blocking, with
  // scan_all_pmts=1 gives "/a.ts", NUL, "1", NUL, "scan_all_pmts=1".
  QByteArray key = path.toUtf8() + '\0' + (options.nonBlocking ? '1' : '0');
  for (auto it = options.formatOptions.cbegin(); it != options.formatOptions.cend(); ++it)
    key += '\0' + it.key() + '=' + it.value();
  return key;
}

std::optional<QString> LibavOpenMemo::knownFailure(const QString& path) {
  const LibavOpenMemo* memo = current();
  if (memo == nullptr) return std::nullopt;
  return memo->failure(keyFor(path, LibavOpenOptions()));
}

std::optional<QString> LibavOpenMemo::knownFormat(const QString& path) {
  const LibavOpenMemo* memo = current();
  if (memo == nullptr) return std::nullopt;
  // Only the innermost memo is asked; previous_ is not followed.
  const auto it = memo->formats_.constFind(keyFor(path, LibavOpenOptions()));
  if (it == memo->formats_.cend()) return std::nullopt;
  return *it;
}

std::optional<QString> LibavOpenMemo::failure(const QByteArray& key) const {
  const auto it = failures_.constFind(key);
  if (it == failures_.cend()) return std::nullopt;
  return *it;
}

void LibavOpenMemo::rememberFailure(const QByteArray& key, const QString& reason) { failures_.insert(key, reason); }

void LibavOpenMemo::rememberFormat(const QByteArray& key, const QString& demuxer) { formats_.insert(key, demuxer); }
