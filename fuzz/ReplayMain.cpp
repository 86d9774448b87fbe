// The entry point of a harness built without libFuzzer: runs every file
// named, and every file inside every folder named, through the harness once,
// so a compiler without libFuzzer still replays the corpora as tests.
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int files = 0;
  for (const QString& argument : app.arguments().mid(1)) {
    if (argument.startsWith(QLatin1Char('-'))) continue;  // libFuzzer options
    QStringList paths;
    if (QFileInfo(argument).isDir()) {
      QDirIterator it(argument, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
      while (it.hasNext()) paths << it.next();
      paths.sort();
    } else {
      paths << argument;
    }
    for (const QString& path : paths) {
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
      }
      const QByteArray bytes = file.readAll();
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
      ++files;
    }
  }
  std::printf("replayed %d inputs\n", files);
  return files > 0 ? 0 : 1;
}
