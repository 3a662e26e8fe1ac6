// Cost of taking one datagram through the window's dispatcher: classification, state update,
// the map redraw (24 positioned units, 48 circles) and the delay read-out.
#include "app/main_form.h"
#include "display/picture_box.h"
#include "test_viewer.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace kestrovin;

namespace {

struct Viewer : test::TestViewer
{
    Viewer()
    {
        createForm();
        form->Form_Load();
        form->Command1_Click();
        QByteArray list("U");
        for (int unit = 0; unit < 24; ++unit) {
            const QByteArray latitude = QByteArray::number(5200 + unit * 5) + ".0000";
            const QByteArray longitude = "00" + QByteArray::number(500 + unit * 8) + ".0000";
            list += latitude + "   " + longitude + "  ";
        }
        deliver(list);
        if (form->controls().Picture3->shapeCount() != 48)
            qFatal("the unit list did not place all units");
    }

    void deliver(const QByteArray &datagram)
    {
        socket.incoming.push_back(datagram);
        form->Winsock1_DataArrival();
    }
};

void BM_DispatchStateFrame(benchmark::State &state)
{
    Viewer viewer;
    QByteArray frame("\x00\x29\xCB\xB8", 4);
    quint8 status = 0;
    for (auto _ : state) {
        frame[0] = static_cast<char>(status++ % 3);
        viewer.deliver(frame);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispatchStateFrame);

// Every frame changes the colour of every unit in its group: the redraw finds eight rings
// to repaint each time.
void BM_DispatchStateFrameChangingStates(benchmark::State &state)
{
    Viewer viewer;
    QByteArray frame("\x00\x29\xCB\xB8", 4);
    const QByteArray words[] = {QByteArray("\x29\xCB\xB8", 3), QByteArray("\x52\x94\xA5", 3)};
    unsigned k = 0;
    for (auto _ : state) {
        frame[0] = static_cast<char>(k % 3);
        frame.replace(1, 3, words[k / 3 % 2]);
        ++k;
        viewer.deliver(frame);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispatchStateFrameChangingStates);

// An audio frame whose first block header is rejected, so that decoding and recording cost
// nothing and only the dispatcher's own work is measured.
void BM_DispatchAudioFrameDecodingStubbed(benchmark::State &state)
{
    Viewer viewer;
    QByteArray frame(260, '\0');
    frame[0] = static_cast<char>(64 + 8);
    frame[1] = static_cast<char>(0x29);
    frame[5] = static_cast<char>(0x80); // bad predictor: the block is dropped at once
    for (auto _ : state)
        viewer.deliver(frame);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispatchAudioFrameDecodingStubbed);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
