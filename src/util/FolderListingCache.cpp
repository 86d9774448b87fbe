#include "util/FolderListingCache.h"

#include <QFile>
#include <QHash>

#include <string.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/TreeWalker.h"

namespace {

// Folders kept at once; a scan of many cards starts over rather than grow.
constexpr qsizetype kMaxFolders = 512;
// Changes closer to the listing than this may not show in the folder's times.
constexpr time_t kUnsettledSeconds = 3;

struct Stamp {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const Stamp& o) const {
    return device == o.device && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

// The names joined by "/", which no name can hold: the first occurrence of a
// text without "/" lies inside one name, the first name that contains it.
struct Listing {
  Stamp stamp;
  QString joined;
  std::vector<qsizetype> starts;  // where each name begins in joined
  // The same in the names' own UTF-8 bytes, for searches of ASCII text: an
  // ASCII byte in UTF-8 is always that character, so the first match is the same.
  std::string joinedBytes;
  std::vector<size_t> byteStarts;

  // Where in joinedBytes each run of n bytes without a "/" first occurs, by
  // n, made on the first search of that length in a large folder: a card's
  // folder of thousands of names is asked once per clip, and a scan per
  // question would make a card's cost grow with the square of its clips.
  mutable std::mutex gramsMutex;
  mutable std::unordered_map<size_t, std::unordered_map<std::string_view, size_t>> firstGram;

  // The first place the ASCII needle occurs in joinedBytes, if any.
  std::optional<size_t> find(const QByteArray& needle) const;
};

constexpr size_t kIndexedBytes = 4096;  // smaller listings are scanned

std::optional<size_t> Listing::find(const QByteArray& needle) const {
  const size_t n = size_t(needle.size());
  if (joinedBytes.size() < kIndexedBytes) {
    const void* found = memmem(joinedBytes.data(), joinedBytes.size(), needle.constData(), n);
    if (found == nullptr) return std::nullopt;
    return size_t(static_cast<const char*>(found) - joinedBytes.data());
  }
  std::lock_guard<std::mutex> lock(gramsMutex);
  auto [grams, made] = firstGram.try_emplace(n);
  if (made) {
    const std::string_view all(joinedBytes);
    size_t slash = all.find('/');  // the next "/" at or after the run's start
    for (size_t at = 0; at + n <= all.size(); ++at) {
      if (slash < at) slash = all.find('/', at);
      if (slash != std::string_view::npos && slash < at + n) continue;  // the run crosses two names
      grams->second.try_emplace(all.substr(at, n), at);
    }
  }
  const auto found = grams->second.find(std::string_view(needle.constData(), n));
  if (found == grams->second.end()) return std::nullopt;
  return found->second;
}

std::optional<Stamp> stampOf(const QString& directory) {
  struct stat info {};
  if (::stat(QFile::encodeName(directory).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return Stamp{info.st_dev, info.st_ino, info.st_mtim, info.st_ctim};
}

std::mutex gMutex;
QHash<QString, std::shared_ptr<const Listing>> gListings;
std::atomic<qint64> gListingsRead{0};

std::shared_ptr<const Listing> listingOf(const QString& directory) {
  const std::optional<Stamp> stamp = stampOf(directory);
  if (!stamp) return nullptr;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    const auto found = gListings.constFind(directory);
    if (found != gListings.constEnd() && (*found)->stamp == *stamp) return *found;
  }
  const auto entries = TreeWalker::list(directory, true);
  if (!entries) return nullptr;
  ++gListingsRead;
  auto listing = std::make_shared<Listing>();
  listing->stamp = *stamp;
  listing->starts.reserve(entries->size());
  listing->byteStarts.reserve(entries->size());
  for (const TreeWalker::Listed& entry : *entries) {
    if (!listing->starts.empty()) {
      listing->joined += QLatin1Char('/');
      listing->joinedBytes += '/';
    }
    listing->starts.push_back(listing->joined.size());
    listing->joined += QFile::decodeName(entry.name.c_str());
    listing->byteStarts.push_back(listing->joinedBytes.size());
    listing->joinedBytes += entry.name;
  }
  const time_t now = ::time(nullptr);
  // Adding, removing or renaming an entry sets the folder's modification time.
  const bool settled = now - stamp->modified.tv_sec >= kUnsettledSeconds;
  // Listed after the stamp was read: a change in between shows as a newer stamp next time.
  if (settled) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gListings.size() >= kMaxFolders) gListings.clear();
    gListings.insert(directory, listing);
  }
  return listing;
}

}  // namespace

std::optional<QString> FolderListingCache::firstEntryContaining(const QString& directory, const QString& text) {
  const std::shared_ptr<const Listing> listing = listingOf(directory);
  if (!listing || listing->starts.empty()) return std::nullopt;
  const auto nameAt = [&](size_t i) {
    const qsizetype end = i + 1 < listing->starts.size() ? listing->starts[i + 1] - 1 : listing->joined.size();
    return listing->joined.mid(listing->starts[i], end - listing->starts[i]);
  };
  if (text.contains(QLatin1Char('/'))) return std::nullopt;  // no name holds a "/"
  size_t index = 0;
  const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
  if (ascii && !text.isEmpty()) {
    // A card's folder holds thousands of names and is asked once per clip.
    const std::optional<size_t> at = listing->find(text.toLatin1());
    if (!at) return std::nullopt;
    const auto after = std::upper_bound(listing->byteStarts.begin(), listing->byteStarts.end(), *at);
    index = size_t(after - listing->byteStarts.begin()) - 1;
  } else {
    const qsizetype at = listing->joined.indexOf(text);
    if (at < 0) return std::nullopt;
    const auto after = std::upper_bound(listing->starts.begin(), listing->starts.end(), at);
    index = size_t(after - listing->starts.begin()) - 1;
  }
  return directory + QLatin1Char('/') + nameAt(index);
}

QStringList FolderListingCache::namesStartingWith(const QString& directory, const QString& prefix) {
  QStringList names;
  const std::shared_ptr<const Listing> listing = listingOf(directory);
  if (!listing) return names;
  for (size_t i = 0; i < listing->starts.size(); ++i) {
    const qsizetype end = i + 1 < listing->starts.size() ? listing->starts[i + 1] - 1 : listing->joined.size();
    const QStringView name = QStringView(listing->joined).mid(listing->starts[i], end - listing->starts[i]);
    if (name.startsWith(prefix)) names.append(name.toString());
  }
  return names;
}

void FolderListingCache::clear() {
  std::lock_guard<std::mutex> lock(gMutex);
  gListings.clear();
}

qint64 FolderListingCache::listingsRead() { return gListingsRead.load(); }
