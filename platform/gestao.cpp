/*
 * Builds the answer to a management class query from Linux sources: firmware files under /sys, the
 * os-release file, /proc/cpuinfo and Qt's system information. The class name picks a branch that
 * fills one map under the Windows property names. Small readers turn a missing or blank source
 * into a null value, so a caller finds the key present even when the fact is unknown.
 */
#include "platform/gestao.h"

#include <QFile>
#include <QHash>
#include <QSysInfo>

#include <sys/statvfs.h>

namespace plataforma {

namespace {

// A firmware fact, or null when absent, unreadable (some need root) or blank.
QVariant Dmi(const char *nome)
{
    QFile f(QStringLiteral("/sys/class/dmi/id/") + QLatin1String(nome));
    if (!f.open(QIODevice::ReadOnly))
        return QVariant();
    const QString v = QString::fromUtf8(f.readAll()).trimmed();
    return v.isEmpty() ? QVariant() : QVariant(v);
}

QVariant Texto(const QString &v)
{
    // os-release lookups, file reads and Qt answers come as plain strings, where empty stands for
    // unknown; this gives them the same null that Dmi returns.
    return v.isEmpty() ? QVariant() : QVariant(v);
}

QHash<QString, QString> OsRelease()
{
    QHash<QString, QString> r;
    QFile f(QStringLiteral("/etc/os-release"));
    if (!f.open(QIODevice::ReadOnly)) {
        // The second standard place of the file, tried only when the one in /etc cannot be opened.
        // With neither, the map stays empty and the values looked up in it become null.
        f.setFileName(QStringLiteral("/usr/lib/os-release"));
        if (!f.open(QIODevice::ReadOnly))
            return r;
    }
    for (const QByteArray &bruta : f.readAll().split('\n')) {
        const QString linha = QString::fromUtf8(bruta).trimmed();
        const qsizetype igual = linha.indexOf(QLatin1Char('='));
        // Skips comments, lines without '=' (index -1) and lines with nothing before it (index 0).
        if (linha.startsWith(QLatin1Char('#')) || igual <= 0)
            continue;
        QString valor = linha.mid(igual + 1);
        // Takes off one pair of matching quotes: VERSION_ID="12" gives 12. The size test keeps a
        // lone quote from counting as both ends; backslash escapes inside the value stay as
        // written.
        if (valor.size() >= 2 && (valor.front() == QLatin1Char('"') || valor.front() == QLatin1Char('\''))
            && valor.back() == valor.front())
            valor = valor.mid(1, valor.size() - 2);
        r.insert(linha.left(igual), valor);
    }
    return r;
}

QString LerTextoArquivo(const QString &caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

QVariantMap Processador()
{
    QVariantMap m;
    QString fabricante, nome;
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly)) {
        // The file repeats its block for each logical processor, so the first value found is kept
        // and the rest are passed over. Where the architecture has no such keys, both texts stay
        // empty and end as null.
        for (const QByteArray &bruta : f.readAll().split('\n')) {
            const QString linha = QString::fromUtf8(bruta);
            const QString chave = linha.section(QLatin1Char(':'), 0, 0).trimmed();
            // Section 1 to the end, so a value that itself contains ':' is kept whole.
            const QString valor = linha.section(QLatin1Char(':'), 1).trimmed();
            if (chave == QLatin1String("vendor_id") && fabricante.isEmpty())
                fabricante = valor;
            else if (chave == QLatin1String("model name") && nome.isEmpty())
                nome = valor;
        }
    }
    m.insert(QStringLiteral("Description"), Texto(QSysInfo::currentCpuArchitecture()));
    m.insert(QStringLiteral("Manufacturer"), Texto(fabricante));
    m.insert(QStringLiteral("Name"), Texto(nome));
    // Not read here, but entered as null so that the map has the same keys as on Windows.
    m.insert(QStringLiteral("ProcessorId"), QVariant());
    m.insert(QStringLiteral("UniqueId"), QVariant());
    return m;
}

} // namespace

QList<QVariantMap> ConsultarGestao(const QString &classe)
{
    QVariantMap m;
    if (classe.compare(QLatin1String("Win32_BaseBoard"), Qt::CaseInsensitive) == 0) {
        // The kernel lets only root read the serial numbers, so an ordinary user gets null here
        // and for product_serial below.
        m.insert(QStringLiteral("SerialNumber"), Dmi("board_serial"));
        m.insert(QStringLiteral("Manufacturer"), Dmi("board_vendor"));
        m.insert(QStringLiteral("Product"), Dmi("board_name"));
        m.insert(QStringLiteral("Model"), Dmi("board_version"));
    } else if (classe.compare(QLatin1String("Win32_OperatingSystem"), Qt::CaseInsensitive) == 0) {
        const auto os = OsRelease();
        m.insert(QStringLiteral("BuildNumber"), Texto(QSysInfo::kernelVersion()));
        m.insert(QStringLiteral("BuildType"), Texto(QSysInfo::kernelType()));
        m.insert(QStringLiteral("Manufacturer"), Texto(os.value(QStringLiteral("ID"))));
        m.insert(QStringLiteral("Name"), Texto(os.value(QStringLiteral("PRETTY_NAME"))));
        m.insert(QStringLiteral("SerialNumber"), Texto(LerTextoArquivo(QStringLiteral("/etc/machine-id"))));
        m.insert(QStringLiteral("Version"), Texto(os.value(QStringLiteral("VERSION_ID"))));
    } else if (classe.compare(QLatin1String("Win32_BIOS"), Qt::CaseInsensitive) == 0) {
        // Only the facts present are listed: with a version and a date but no release, the list
        // has two texts. With none of them the property is null, not an empty list.
        QStringList versoes;
        for (const char *nome : {"bios_version", "bios_date", "bios_release"}) {
            const QVariant v = Dmi(nome);
            if (!v.isNull())
                versoes << v.toString();
        }
        m.insert(QStringLiteral("BIOSVersion"), versoes.isEmpty() ? QVariant() : QVariant(versoes));
        m.insert(QStringLiteral("BuildNumber"), QVariant());
        m.insert(QStringLiteral("Description"), Dmi("bios_version"));
        m.insert(QStringLiteral("Manufacturer"), Dmi("bios_vendor"));
        m.insert(QStringLiteral("Name"), Dmi("bios_version"));
        m.insert(QStringLiteral("SerialNumber"), Dmi("product_serial"));
        m.insert(QStringLiteral("Version"), Dmi("bios_date"));
    } else if (classe.compare(QLatin1String("Win32_Processor"), Qt::CaseInsensitive) == 0) {
        m = Processador();
    } else {
        // An empty list means an unknown class; a known class with no readable facts still returns
        // one map of nulls.
        return {};
    }
    return {m};
}

std::optional<quint64> IdentificadorVolumeRaiz()
{
    struct statvfs s;
    if (::statvfs("/", &s) != 0)
        return std::nullopt;
    // The file system's id as statvfs reports it, widened to 64 bits where the field is narrower.
    return static_cast<quint64>(s.f_fsid);
}

} // namespace plataforma
