// The yardstick of the start benchmark: the least a Qt Widgets program with
// Chinese text does before its first picture. One window with one label; once
// the label has painted, "painted" goes to the file named by the first
// argument and the program ends.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>

namespace {

class FirstPaint : public QObject {
  public:
    explicit FirstPaint(const char* path) : m_path(path) {}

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
                QApplication::quit();
            });
        }
        return QObject::eventFilter(watched, e);
    }

  private:
    const char* m_path;
    bool m_seen = false;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    FirstPaint watcher(argv[1]);
    QLabel label(QString::fromUtf8("正在连接游戏服务器......"));
    label.installEventFilter(&watcher);
    label.resize(300, 90);
    label.show();
    return app.exec();
}
