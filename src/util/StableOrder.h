#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// The recognisers' orderings of clip files: by a key per path, where paths
// with equal keys keep the order they came in. Each key is worked out once.
class StableOrder {
 public:
  template <class KeyOf, class Less = std::less<>>
  static QStringList byKey(const QStringList& paths, KeyOf keyOf, Less less = {}) {
    using Key = std::decay_t<std::invoke_result_t<KeyOf&, const QString&>>;
    std::vector<std::pair<Key, qsizetype>> keyed;
    keyed.reserve(size_t(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i) keyed.emplace_back(keyOf(paths.at(i)), i);
    return ordered(paths, std::move(keyed), less);
  }

  // The same with keys that can be missing: none as soon as a path has none
  // (later keys are not worked out).
  template <class KeyOf, class Less = std::less<>>
  static std::optional<QStringList> byOptionalKey(const QStringList& paths, KeyOf keyOf, Less less = {}) {
    using Key = typename std::decay_t<std::invoke_result_t<KeyOf&, const QString&>>::value_type;
    std::vector<std::pair<Key, qsizetype>> keyed;
    keyed.reserve(size_t(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i) {
      auto key = keyOf(paths.at(i));
      if (!key) return std::nullopt;
      keyed.emplace_back(std::move(*key), i);
    }
    return ordered(paths, std::move(keyed), less);
  }

 private:
  template <class Key, class Less>
  static QStringList ordered(const QStringList& paths, std::vector<std::pair<Key, qsizetype>> keyed, Less& less) {
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&less](const auto& a, const auto& b) { return less(a.first, b.first); });
    QStringList out;
    out.reserve(paths.size());
    for (const auto& entry : keyed) out.append(paths.at(entry.second));
    return out;
  }
};
