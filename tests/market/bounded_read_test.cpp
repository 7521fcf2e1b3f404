/*
 * Checks readAtMost, which returns a device's bytes, or an empty optional once the device holds
 * more than the limit. A QBuffer covers lengths around the limit, and an endless device shows that
 * the refusal cannot depend on reaching the end.
 */
#include "support/test_registry.h"

#include "market/bounded_read.h"

#include <QBuffer>
#include <QTest>

namespace {

// A device that never ends and reports no size, like a FIFO with a busy writer.
class EndlessDevice : public QIODevice {
public:
    EndlessDevice() { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    // Counts every byte handed out, including those QIODevice may buffer ahead of the reader.
    qint64 served = 0;

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Pieces of at most 4 KiB, as a pipe hands them over.
        const qint64 n = std::min<qint64>(maxSize, 4096);
        std::fill(data, data + n, 'x');
        served += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
};

}  // namespace

class BoundedReadTest : public QObject {
    Q_OBJECT

private slots:
    void readsToTheLimitAndNoFurther_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << 0 << true;
        QTest::newRow("at the limit") << 100 << true;
        // A refusal yields no value at all, not the first 100 bytes.
        QTest::newRow("one past") << 101 << false;
    }
    void readsToTheLimitAndNoFurther()
    {
        QFETCH(int, length);
        QFETCH(bool, accepted);
        QByteArray data(length, 'a');
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        const std::optional<QByteArray> read = readAtMost(buffer, 100);
        QCOMPARE(read.has_value(), accepted);
        if (accepted)
            QCOMPARE(*read, data);
    }

    void anEndlessDeviceIsRefusedAfterTheLimit()
    {
        EndlessDevice device;
        QVERIFY(!readAtMost(device, 520000));
        // One extra piece is allowed, since the excess shows only after a piece crosses the limit.
        // In whole pieces, 126 give 516096 bytes and the 127th reaches 520192, within the bound of
        // 524096.
        QVERIFY(device.served <= 520000 + 4096);
    }
};

TOVRA_TEST(BoundedReadTest)
#include "bounded_read_test.moc"
