// The settings file as another program may have left it: read, asked, and
// saved again with a change (the save re-reads and merges it).
#include "base/UserDefaults.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::quiet();
  const QString path = fuzzsupport::scratch() + QStringLiteral("/Fenlo.json");
  QFile::remove(path + QStringLiteral(".bad"));
  if (!fuzzsupport::put(path, fuzzsupport::bytes(data, size))) return 0;
  const QString library = QStringLiteral("FenloMovieGroups");
  UserDefaults store(path);
  store.registerDefaults({{library, QVariantMap()}});
  store.registerMergeRule(library, UserDefaults::mergeDictionaryEntries);
  const QVariantMap groups = store.dictionaryForKey(library);
  (void)store.stringForKey(QStringLiteral("FenloFFmpegPath"));
  (void)store.integerForKey(QStringLiteral("FenloViewType"));
  (void)store.arrayForKey(QStringLiteral("FenloWatchFolders"));
  QVariantMap changed = groups;
  changed.insert(QStringLiteral("fuzz"), QVariantMap{{QStringLiteral("groupId"), QStringLiteral("fuzz")}});
  if (!groups.isEmpty()) changed.remove(groups.firstKey());
  store.setObject(changed, library);
  // Another process's save between this one's read and its own.
  if (!fuzzsupport::put(path, fuzzsupport::bytes(data, size))) return 0;
  (void)store.synchronize();
  return 0;
}
