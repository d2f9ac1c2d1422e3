// A style plugin that leaves a mark when a program loads it: the file that
// ZOLT_STYLE_MARK names gets a line. The start tests put it where Qt looks
// for plugins, to see whether a program runs code from folders that whoever
// starts it names in the environment.
#include <QStyle>
#include <QStyleFactory>
#include <QStylePlugin>
#include <cstdio>
#include <cstdlib>

namespace {

void leaveMark(const char* when) {
    const char* path = std::getenv("ZOLT_STYLE_MARK");
    if (!path || !*path)
        return;
    if (std::FILE* mark = std::fopen(path, "a")) {
        std::fprintf(mark, "%s\n", when);
        std::fclose(mark);
    }
}

// Loading the library already runs code of its own.
struct LoadMark {
    LoadMark() { leaveMark("loaded"); }
} loadMark;

} // namespace

class MarkStylePlugin : public QStylePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QStyleFactoryInterface_iid FILE "markstyle.json")

public:
    QStyle* create(const QString& key) override {
        leaveMark(qPrintable(QStringLiteral("style %1").arg(key)));
        return QStyleFactory::create(QStringLiteral("Fusion"));
    }
};

#include "markstyle.moc"
