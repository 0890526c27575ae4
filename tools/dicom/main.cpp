// sonoria-dicom: the service the practice's scanners talk to (worklist and storage).
#include "DicomService.h"

#include "core/Errors.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/oflog/oflog.h>

#include <QCoreApplication>
#include <QDir>

#include <cstdlib>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

void usage(FILE* to) {
    std::fputs("Használat: sonoria-dicom --config FÁJL\n"
               "A praxis ultrahang-készülékeinek munkalistát ad és fogadja a képeiket és méréseiket.\n"
               "A beállítófájl: [dicom] aet=, port=, storage=, days=; [database] host=, port=, user=,\n"
               "database=, password-file=; készülékenként [scanner:NÉV] aet=, host=, charset=\n"
               "(ISO_IR 101, ISO_IR 192 vagy ISO_IR 100). A jelszó a SONORIA_PASSWORD környezeti\n"
               "változóból vagy a csak a tulajdonosa által olvasható password-file= fájlból jön.\n",
               to);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1 && (args[0] == u"--help"_s || args[0] == u"-h"_s)) {
        usage(stdout);
        return 0;
    }
    if (args.size() != 2 || args[0] != u"--config"_s) {
        usage(stderr);
        return 2;
    }
    OFLog::configure(OFLogger::WARN_LOG_LEVEL);
    // Each answer to a scanner goes out at once: with Nagle's algorithm on, a short reply waits for the
    // peer's delayed acknowledgement (some 40 ms per picture). An explicit setting in the environment wins.
    ::setenv("TCP_NODELAY", "1", 0);
    ::umask(077); // the objects hold patient data
    try {
        DicomSettings settings = DicomSettings::read(args[1]);
        if (!QDir().mkpath(settings.storage))
            throw FileError(u"A(z) %1 tárolómappa nem hozható létre."_s.arg(settings.storage));
        DicomService service(std::move(settings));
        const OFCondition result = service.run();
        if (result.bad()) {
            LogError(u"A szolgáltatás leállt: %1"_s.arg(QString::fromLatin1(result.text())));
            return 1;
        }
        return 0;
    } catch (const SonoriaError& e) {
        LogError(e.message());
        return 1;
    }
}
