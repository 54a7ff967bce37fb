#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <stdexcept>

// The PDV side's own reading of the terminal's XML files: a small element tree and strict
// readers of the value kinds (integer, flag "-1"/"0", amount with the regional decimal
// separator and no thousands separator).
namespace ferramentas {

class ErroLeitura : public std::runtime_error
{
public:
    explicit ErroLeitura(const QString &mensagem)
        : std::runtime_error(mensagem.toStdString())
        , texto(mensagem)
    {
    }
    QString texto;
};

struct Elemento
{
    QString nome;
    QString texto; // the element's own text, for an element without children
    QList<Elemento> filhos;

    // The only child of that name; raises when it is missing or repeated.
    const Elemento &filho(const QString &nome) const;
    QList<Elemento> todos(const QString &nome) const;
    // The children's names, in order: the file must hold exactly those.
    void exigirFilhos(const QStringList &nomes) const;

    QString textoDe(const QString &n) const { return filho(n).texto; }
    int inteiroDe(const QString &nome) const;
    bool flagDe(const QString &nome) const;
    double valorDe(const QString &nome) const;
};

// The root "MIRTANA" of a UTF-8 document; raises when the file is not well-formed or its
// declaration names another encoding.
Elemento LerDocumento(const QByteArray &conteudo);

int LerInteiro(const QString &texto, const QString &onde);
double LerValor(const QString &texto, const QString &onde);

} // namespace ferramentas
