#include "common/BulkProject.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--make-project") {
        QElapsedTimer t; t.start();
        bool ok = makeBulkProject(QString::fromLocal8Bit(argv[3]), std::atoi(argv[2]));
        std::printf("%d in %lld ms\n", ok, t.elapsed());
        return ok ? 0 : 1;
    }
    return 0;
}
