// The report of "ffmpeg -i FILE" made in-process: for every generated clip of
// every family, the text from "Input #0" on equals what the real tool prints,
// and every answer read from it (the dictionary, readability, duration, the
// QuickTime family's measured rate) is the same. Files the libraries refuse
// have no report on either side.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include "base/CommandRunner.h"
#include "formats/BrenlowQTUtilities.h"
#include "platform/LibavToolReport.h"
#include "probe/FFmpegReportSource.h"
#include "probe/FFmpegUtilities.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"
#include "support_cards_other.h"
#include "support_p2_sony_cards.h"

namespace {

// What the tool printed, from its input's report on, without the line it
// ends with when it is given no output.
QString toolReportFromInput(const QString& printed) {
  const qsizetype start = printed.indexOf(QLatin1String("Input #0"));
  if (start < 0) return {};
  QString report = printed.mid(start);
  const QString ending = QStringLiteral("At least one output file must be specified\n");
  if (report.endsWith(ending)) report.chop(ending.size());
  return report;
}

struct ToolRun {
  QString printed;  // everything, as the tool-run probe reads it
  QString fromInput;
};

ToolRun runTool(const QString& path) {
  const QStringList command = FFmpegUtilities::probeCommandForFilePath(path);
  const CommandResult result = testsupport::runOffMainThread(command.first(), command.mid(1), 60000);
  const QString printed = QString::fromUtf8(result.standardOutput + result.standardError);
  return {FFmpegUtilities::reportOfRun(command, result), toolReportFromInput(printed)};
}

QStringList everyGeneratedClip() {
  QStringList paths;
  const othercards::Cards& other = othercards::sharedCards();
  for (const QJsonValue clip : other.manifest.value("clips").toArray()) paths << clip.toObject().value("path").toString();
  const p2sony::Cards& p2 = p2sony::sharedCards();
  for (const QJsonValue card : p2.manifest.value("cards").toArray()) {
    for (const QJsonValue clip : card.toObject().value("clips").toArray()) {
      paths << clip.toObject().value("path").toString();
      for (const QJsonValue audio : clip.toObject().value("audioFiles").toArray()) paths << audio.toString();
    }
  }
  return paths;
}

TEST(InProcessReport, EqualsTheToolsReportForEveryGeneratedClip) {
  FENLO_REQUIRE_TOOL(QStringLiteral("ffmpeg"));
  ASSERT_TRUE(FFmpegReportSource::isDefaultTool(FFmpegUtilities::defaultFFmpegPath()));
  OTHERCARDS_REQUIRE(othercards::sharedCards());
  P2SONY_REQUIRE_CARDS(p2sony::sharedCards());
  const QStringList clips = everyGeneratedClip();
  ASSERT_GE(clips.size(), 40);
  QSet<QString> formats;
  for (const QString& clip : clips) {
    SCOPED_TRACE(clip.toStdString());
    const ToolRun tool = runTool(clip);
    ASSERT_FALSE(tool.fromInput.isEmpty());
    const std::optional<QByteArray> ours =
        LibavToolReport::reportForFile(clip, FFmpegUtilities::toolFileArgument(clip), 20000);
    ASSERT_TRUE(ours.has_value());
    EXPECT_EQ(QString::fromUtf8(*ours), tool.fromInput);
    formats.insert(tool.fromInput.section(QLatin1Char(','), 1, 1).section(QLatin1String(" from"), 0, 0));

    const QString report = FFmpegReportSource::reportForFilePath(clip, FFmpegReportSource::ToolStart::CallingThread);
    EXPECT_EQ(FFmpegUtilities::entriesForFFmpegResult(report), FFmpegUtilities::entriesForFFmpegResult(tool.printed));
    EXPECT_TRUE(FFmpegUtilities::reportShowsReadableFile(report));
    EXPECT_EQ(FFmpegUtilities::reportShowsReadableFile(report), FFmpegUtilities::reportShowsReadableFile(tool.printed));
    EXPECT_EQ(BrenlowQTUtilities::measuredRateFromReport(report), BrenlowQTUtilities::measuredRateFromReport(tool.printed));
    EXPECT_EQ(FFmpegUtilities::findFFmpegVideoDimensions(report), FFmpegUtilities::findFFmpegVideoDimensions(tool.printed));
    EXPECT_EQ(FFmpegUtilities::findFFmpegAudioRate(report), FFmpegUtilities::findFFmpegAudioRate(tool.printed));
  }
  // Transport streams, QuickTime/MP4, MXF and Matroska all took part.
  EXPECT_GE(formats.size(), 4) << qPrintable(QStringList(formats.cbegin(), formats.cend()).join(QLatin1Char('|')));
}

TEST(InProcessReport, RefusedFilesHaveNoReportOnEitherSide) {
  FENLO_REQUIRE_TOOL(QStringLiteral("ffmpeg"));
  testsupport::TempDir dir;
  QByteArray noise(20000, '\0');
  for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
  const struct {
    const char* name;
    QByteArray bytes;
  } files[] = {{"empty.MXF", {}}, {"noise.mov", noise}, {"notes.json", "{\"a\": 1}\n"}, {"page.html", "<html></html>\n"}};
  for (const auto& file : files) {
    const QString path = dir.file(QString::fromLatin1(file.name));
    ASSERT_TRUE(testsupport::writeFile(path, file.bytes));
    EXPECT_TRUE(runTool(path).fromInput.isEmpty()) << file.name;
    EXPECT_FALSE(LibavToolReport::reportForFile(path, path, 20000).has_value()) << file.name;
    EXPECT_TRUE(FFmpegReportSource::reportForFilePath(path, FFmpegReportSource::ToolStart::CallingThread).isEmpty());
  }
}

}  // namespace
