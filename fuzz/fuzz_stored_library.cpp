// The stored library (group dictionaries in the settings file) restored
// into groups and written back, as at start-up and on every save.
#include <QJsonDocument>
#include <QJsonObject>

#include "library/MovieGroup.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::quiet();
  const QJsonDocument document = QJsonDocument::fromJson(fuzzsupport::bytes(data, size));
  const QVariantMap library = document.object().toVariantMap().value(QStringLiteral("FenloMovieGroups")).toMap();
  for (auto it = library.cbegin(); it != library.cend(); ++it) {
    const QVariantMap dictionary = it.value().toMap();
    const std::shared_ptr<MovieGroup> group = MovieGroup::groupFromDictionary(&dictionary);
    group->createDictionaryForGroup();
    (void)group->groupDictionary();
  }
  return 0;
}
