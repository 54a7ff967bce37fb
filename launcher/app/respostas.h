#pragma once

#include <QString>
#include <QStringList>

class QTabWidget;

namespace launcher {

class Assistente;
class Lancador;

// Wizard answers given ahead, for an unattended installation (a demonstration store, a
// test machine): an INI file with section "assistente", keys "tipo" (0 to 5), "cnpj" (the
// install types with the server) and "host" (the client types). The answers are given
// through the wizard's own steps as soon as it shows; a step that fails (a CNPJ the lookup
// does not know, a server that does not answer) leaves the wizard waiting for a person.
struct RespostasAssistente
{
    int tipo = -1;
    QString cnpj;
    QString host;
};

// The "--respostas <arquivo>" option taken out of the command line; empty when absent.
QString ExtrairOpcaoRespostas(QStringList &argumentos);
// Raises comum::Erro when the file is missing.
RespostasAssistente LerRespostas(const QString &arquivo);

// Answers the wizard each time the launcher shows it.
void ResponderAssistente(Lancador &lancador, Assistente &assistente, QTabWidget &tabctrl,
                         const RespostasAssistente &respostas);

} // namespace launcher
