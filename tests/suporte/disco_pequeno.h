#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

// A small file system of its own (tmpfs) mounted on a folder, to fill up: the full-disk cases
// meet the real ENOSPC of the kernel. Mounting needs root; `montar` says why when it cannot,
// so the test can skip with that reason.
class DiscoPequeno
{
public:
    ~DiscoPequeno() { desmontar(); }

    bool montar(const QString &pasta, int kb, QString *motivo)
    {
        QDir().mkpath(pasta);
        QProcess p;
        p.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=%1k").arg(kb), QStringLiteral("tmpfs"), pasta});
        if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            *motivo = QStringLiteral("não foi possível montar um tmpfs (é preciso ser root): ")
                      + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
            return false;
        }
        m_pasta = pasta;
        return true;
    }

    // Fills what is left of it, then frees `livre` bytes again.
    void encher(qint64 livre = 0)
    {
        QFile f(QDir(m_pasta).filePath(QStringLiteral(".enchimento")));
        f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
        const QByteArray bloco(4096, 'x');
        while (f.write(bloco) == bloco.size()) {
        }
        while (f.write(bloco.constData(), 1) == 1) {
        }
        if (livre > 0)
            f.resize(qMax<qint64>(0, f.size() - livre));
    }
    void esvaziar() { QFile::remove(QDir(m_pasta).filePath(QStringLiteral(".enchimento"))); }

    void desmontar()
    {
        if (m_pasta.isEmpty())
            return;
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_pasta});
        m_pasta.clear();
    }

private:
    QString m_pasta;
};
