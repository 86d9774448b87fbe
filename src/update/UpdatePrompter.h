#pragma once

#include <QString>
#include <QStringList>

// What the update check asks of its window. Called on the main thread only;
// the checking thread waits for the answer.
class UpdatePrompter {
 public:
  virtual ~UpdatePrompter() = default;
  // Shows an alert (plain text, the first button the default) and answers
  // the text of the button the user pressed.
  virtual QString alert(const QString& title, const QString& message, const QStringList& buttons) = 0;
  // Starts fetching the release; the check ends here.
  virtual void beginUpdateDownload() = 0;
};
