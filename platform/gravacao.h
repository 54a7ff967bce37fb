#pragma once

#include <QByteArray>
#include <QString>

// A file replaced whole: the new content goes into a temporary file beside it, and only once
// every step has succeeded (each write, flush to disk, close) does a rename put it in place,
// after which the folder itself is flushed, so a power cut leaves the old file or the new one.
// A failed step leaves the old file untouched and the temporary file removed.
namespace plataforma {

enum class FalhaGravacao {
    Nenhuma,
    SemEspaco, // the disk (or the user's quota) is full
    Outra,
};

class GravacaoAtomica
{
public:
    explicit GravacaoAtomica(QString destino);
    ~GravacaoAtomica(); // an unfinished write is discarded
    GravacaoAtomica(const GravacaoAtomica &) = delete;
    GravacaoAtomica &operator=(const GravacaoAtomica &) = delete;

    // Each returns false once any step has failed; falha() and motivo() then tell why.
    bool Abrir();
    bool Escrever(const char *dados, qint64 n);
    bool Escrever(const QByteArray &dados) { return Escrever(dados.constData(), dados.size()); }
    // Flush to disk and close: the content is safe in the temporary file, not yet in place.
    bool Preparar();
    // Prepares when not yet done, renames over the destination, flushes the folder.
    bool Concluir();
    // Gives the write up: the temporary file is removed, the destination untouched.
    void Descartar();

    FalhaGravacao falha() const { return m_falha; }
    // In Portuguese: "sem espaço em disco" for a full disk, else the system's reason.
    const QString &motivo() const { return m_motivo; }
    const QString &destino() const { return m_destino; }
    const QString &temporario() const { return m_temporario; }

private:
    bool Falhar(int erro);

    QString m_destino;
    QString m_temporario;
    int m_fd = -1;          // the temporary file's descriptor (Linux)
    qintptr m_handle = 0;   // its handle (Windows)
    bool m_preparada = false;
    FalhaGravacao m_falha = FalhaGravacao::Nenhuma;
    QString m_motivo;
};

// A fresh temporary name beside `destino` ("<name>.tmp-" and six random letters).
QString NomeTemporarioPara(const QString &destino);

// The temporary files that writes killed half-way left in a folder, removed; returns their names.
QStringList RemoverTemporariosAbandonados(const QString &pasta);

// Moves a file to another name in the same file system, never over an existing file;
// the folders are flushed. False (with the reason in `motivo`) when it cannot.
bool MoverArquivo(const QString &origem, const QString &destino, QString *motivo = nullptr);

// Removes a file and flushes its folder, so that a power cut does not bring it back. True
// when the file is gone (also when it was not there); false (with the reason in `motivo`)
// when it is still there or its folder could not be flushed.
bool ApagarArquivo(const QString &caminho, QString *motivo = nullptr);

// Creates the folder and the missing ones above it, each new one's name flushed in the folder
// above it, so that a power cut does not take the folder (and what is written in it) away.
// False (with the reason in `motivo`) when it cannot.
bool CriarPasta(const QString &pasta, QString *motivo = nullptr);

// The reason of a failed system call (errno on Linux, the system's error code on Windows), in
// Portuguese where the attendant may read it.
QString MotivoDoErro(int erro);

} // namespace plataforma
