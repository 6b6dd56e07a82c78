// The idle figure's baseline: the least a Qt widget program of the game's client size costs while
// it shows and nothing happens. Started by game/tests/bench/idle-figure beside the game.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Idle baseline"));
    window.setFixedSize(800, 600);
    window.show();
    return app.exec();
}
