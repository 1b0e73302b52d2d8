// The yardstick of the start benchmark: the least a Qt Widgets program with
// Chinese text does before its first picture. One window with one label; once
// the label has painted, "painted" goes to the file named by the first
// argument and the program ends. With "--stay WxH" the window is W x H and the
// program stays up after its first paint, for its memory to be read.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

class FirstPaint : public QObject {
  public:
    FirstPaint(const char* path, bool stay) : m_path(path), m_stay(stay) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // After the paint has been drawn and handed to the window system.
            QTimer::singleShot(0, this, [this] {
                if (FILE* f = std::fopen(m_path, "a")) {
                    std::fputs("painted\n", f);
                    std::fclose(f);
                }
                if (!m_stay) QApplication::quit();
            });
        }
        return QObject::eventFilter(watched, e);
    }

  private:
    const char* m_path;
    bool m_stay;
    bool m_seen = false;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    int width = 300, height = 90;
    const bool stay = argc >= 4 && std::strcmp(argv[2], "--stay") == 0 &&
                      std::sscanf(argv[3], "%dx%d", &width, &height) == 2 && width > 0 && height > 0;
    FirstPaint watcher(argv[1], stay);
    QLabel label(QString::fromUtf8("正在连接游戏服务器......"));
    label.installEventFilter(&watcher);
    label.resize(width, height);
    label.show();
    return app.exec();
}
