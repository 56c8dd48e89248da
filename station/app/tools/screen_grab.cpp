// Saves what the X display shows into a PNG file: screen_grab <file.png>. Used to take the
// station's screenshot under Xvfb (the display's own tools need not be installed).
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: screen_grab <file.png>\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  QScreen *screen = QGuiApplication::primaryScreen();
  if (!screen) return 1;
  const bool saved = screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG");
  std::printf("%s %s\n", saved ? "wrote" : "could not write", argv[1]);
  return saved ? 0 : 1;
}
