#pragma once

#include <QtGlobal>
#include <atomic>
#include <thread>

// A TCP relay on 127.0.0.1 in front of the release server that cuts a share of its
// connections, as a store's link drops: a cut connection is closed on both sides after a
// number of bytes drawn between a tenth and nine tenths of `tamanhoCorte`. A connection that
// carries less than its draw (the small files of a release) goes through whole.
namespace frota {

class ProxyCortes
{
public:
    ProxyCortes(quint16 portaDestino, quint64 semente);
    ~ProxyCortes();
    ProxyCortes(const ProxyCortes &) = delete;
    ProxyCortes &operator=(const ProxyCortes &) = delete;

    // Listens on a free port of 127.0.0.1; false when it cannot.
    bool iniciar();
    quint16 porta() const { return m_porta; }
    // The share of new connections to cut (0 to 1) and the size the cut point is drawn in.
    void definirCortes(double fracao, qint64 tamanhoCorte)
    {
        m_tamanhoCorte = tamanhoCorte;
        m_fracao = fracao;
    }
    int cortadas() const { return m_cortadas; }

private:
    void laco();

    quint16 m_destino;
    quint64 m_semente;
    quint16 m_porta = 0;
    int m_escuta = -1;
    std::atomic<double> m_fracao{0.0};
    std::atomic<qint64> m_tamanhoCorte{0};
    std::atomic<int> m_cortadas{0};
    std::atomic<bool> m_parar{false};
    std::thread m_linha;
};

} // namespace frota
