// A second process for the settings-store tests: saves COUNT groups with ids
// PREFIX-0... into the library of FILE one save at a time, optionally removing
// the group REMOVE first, and sets the plain key "writer-PREFIX" to COUNT.
//   defaults_writer FILE PREFIX COUNT [REMOVE]
#include <QCoreApplication>
#include <QStringList>

#include "base/UserDefaults.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 4) return 2;
  const QString key = QStringLiteral("FenloMovieGroups");
  UserDefaults store(args.at(1));
  store.registerDefaults({{key, QVariantMap()}});
  store.registerMergeRule(key, UserDefaults::mergeDictionaryEntries);
  if (args.size() > 4) {
    QVariantMap library = store.dictionaryForKey(key);
    library.remove(args.at(4));
    store.setObject(library, key);
    if (!store.synchronize()) return 1;
  }
  const int count = args.at(3).toInt();
  for (int i = 0; i < count; ++i) {
    QVariantMap library = store.dictionaryForKey(key);
    const QString id = QStringLiteral("%1-%2").arg(args.at(2)).arg(i);
    library.insert(id, QVariantMap{{QStringLiteral("groupId"), id}, {QStringLiteral("groupName"), id}});
    store.setObject(library, key);
    if (!store.synchronize()) return 1;
  }
  store.setObject(count, QStringLiteral("writer-") + args.at(2));
  return store.synchronize() ? 0 : 1;
}
