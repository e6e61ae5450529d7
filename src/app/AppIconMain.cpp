// Writes the application's icon for installing, at build time:
//
//   quillvesper-icon <folder>
//
// leaves <folder>/scalable/apps/quillvesper.svg and <folder>/<n>x<n>/apps/quillvesper.png,
// the hicolor theme's layout.
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

#include "app/AppIcon.h"

int main(int argc, char** argv) {
    // A wrong command line ends with 2, a failed write with 1, so a build script can tell them
    // apart.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // Must be set before QGuiApplication is constructed, which picks its platform then; offscreen
    // lets the build run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QDir root(QString::fromLocal8Bit(argv[1]));
    // Creates the size's apps folder and returns the file's path in it, or an empty string when
    // the folder cannot be made.
    const auto place = [&](const QString& sub, const QString& name) {
        if (!root.mkpath(sub + QStringLiteral("/apps"))) return QString();
        return root.filePath(sub + QStringLiteral("/apps/") + name);
    };
    QFile svg(place(QStringLiteral("scalable"), QStringLiteral("quillvesper.svg")));
    // An empty path from place() makes open() fail, so a missing folder is reported here as well.
    if (!svg.open(QIODevice::WriteOnly) || svg.write(qv::AppIcon::svg().toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(svg.fileName()));
        return 1;
    }
    for (int edge : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // Both places take the same number: 48 becomes "48x48".
        const QString size = QStringLiteral("%1x%1").arg(edge);
        const QString path = place(size, QStringLiteral("quillvesper.png"));
        if (path.isEmpty() || !qv::AppIcon::image(edge).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write the %s icon\n", qPrintable(size));
            return 1;
        }
    }
    return 0;
}
