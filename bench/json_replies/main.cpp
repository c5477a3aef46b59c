// The reading of large JSON replies from the back office (CorvaneJsonSafe::ParseJson): how long a reply that passes
// the bounds takes to be refused, and how long the largest replies within them take to be read. Goals: the 15 MB
// reply of 400 objects of 4,000 members refused in well under 2 s (it took 24 s to read before the bounds); the
// worst reply within the bounds read in under a second; a large reference table read in a fraction of one.
//
//     build/bin/bench_json_replies
#include "api/CorvaneJsonSafe.h"

#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

namespace {

QByteArray object(int members)
{
    QByteArray body = "{";
    for (int i = 0; i < members; ++i)
        body += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    return body + "}";
}

QByteArray array(int objects, int members)
{
    const QByteArray one = object(members);
    return "[" + (one + ",").repeated(objects - 1) + one + "]";
}

// Times the reading of the reply; a reply read where it should be refused, or the other way round, ends the run.
void measure(const char *what, const QByteArray &reply, bool readable)
{
    QElapsedTimer clock;
    clock.start();
    QString why;
    const bool read = CorvaneJsonSafe::ParseJson(reply, &why).has_value();
    std::printf("%-40s %7.1f MB %9lld ms  %s\n", what, reply.size() / 1048576.0, clock.elapsed(),
                read ? "read" : qPrintable(QStringLiteral("refused: ") + why));
    if (read != readable) {
        std::fprintf(stderr, "bench_json_replies: %s should have been %s\n", what, readable ? "read" : "refused");
        std::exit(1);
    }
}

} // namespace

int main()
{
    measure("400 objects of 4,000 members", array(400, 4000), false);
    measure("7 objects of 4,096 members (most work read)", array(7, 4096), true);
    // A large reference table, within the bound of members in all.
    measure("16,000 rows of 60 members", array(16000, 60), true);
    measure("500,000 objects of 2 members", array(500000, 2), true);
    return 0;
}
