// Plug-ins that go wrong, as an outside author could write them. One shared
// object holds every fault; each fixture bundle names, as its principal class,
// the entry whose fault it shows. Widget faults come with a healthy sibling
// "<id>-ok" from the same bundle, which must keep running.

#include <QLabel>
#include <QTimer>
#include <VeltoPluginKit/PluginClassTable.h>
#include <csignal>
#include <stdexcept>

namespace {

// Each value names one call the host or Qt makes on a widget. A fixture picks one as the place to
// go wrong, and None picks no place at all.
enum class Op {
    None,
    MakeWidgets,
    ID,
    DisplayName,
    Start,
    Stop,
    MenuBarView,
    DetailView,
    PublicIP,
    // Inside the views, called by Qt rather than by velto.
    Paint,
    MousePress,
    Timer
};
// Std throws a std::exception and Int throws a plain int. Crash raises SIGSEGV. Null throws
// nothing, which leaves menuBarView and detailView to return nullptr instead.
enum class How { Std, Int, Null, Crash };

// Every hook calls this first with its own Op, and it acts only when that Op is the planned one,
// so a widget goes wrong in exactly one place. For example, fail(Op::ID, Op::Start, How::Std)
// returns, while fail(Op::Start, Op::Start, How::Std) throws.
void fail(Op where, Op planned, How how) {
    if (where != planned)
        return;
    switch (how) {
    case How::Std:
        throw std::runtime_error("fixture fault");
    case How::Int:
        throw 42;
    case How::Crash:
        // If a handler installed for SIGSEGV returns, execution continues here and fail returns
        // normally.
        std::raise(SIGSEGV);
        break;
    case How::Null:
        break;
    }
}

// A view that throws from the handler Qt calls for @p op: drawing, a mouse
// press, or a timer of an object inside it.
class FaultyView final : public QLabel {
public:
    FaultyView(const QString& text, Op op, How how) : QLabel(text), m_op(op), m_how(how) {
        // Only the Timer plan gets a timer; paint and mouse plans rely on the Qt handlers below.
        if (op != Op::Timer)
            return;
        // The timer is parented to the view, so it is deleted with it. It starts at construction,
        // whether or not the view is ever shown, and fires every 10 ms. The lambda captures op and
        // how by value and never touches the view.
        auto* timer = new QTimer(this);
        QObject::connect(timer, &QTimer::timeout, timer, [op, how] { fail(Op::Timer, op, how); });
        timer->start(10);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The base drawing runs only when fail returns, that is, for Null or when another Op was
        // planned.
        fail(Op::Paint, m_op, m_how);
        QLabel::paintEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        fail(Op::MousePress, m_op, m_how);
        QLabel::mousePressEvent(event);
    }

private:
    Op m_op;
    How m_how;
};

// The one planned call goes wrong, and every other call behaves like a normal widget.
class FaultyWidget final : public velto::VeltoWidget, public velto::PublicIPToggleable {
public:
    FaultyWidget(QString id, Op op, How how) : m_id(std::move(id)), m_op(op), m_how(how) {}

    QString id() const override {
        fail(Op::ID, m_op, m_how);
        return m_id;
    }
    QString displayName() const override {
        fail(Op::DisplayName, m_op, m_how);
        return QStringLiteral("Faulty ") + m_id;
    }
    void start(double) override {
        fail(Op::Start, m_op, m_how);
        // The running state is kept in the process environment under VELTO_FIXTURE_RUNNING_<id>.
        // It is set to 1 after start and 0 after stop, where anything in the process can read it.
        qputenv(("VELTO_FIXTURE_RUNNING_" + m_id.toUtf8()).constData(), "1");
    }
    void stop() override {
        fail(Op::Stop, m_op, m_how);
        qputenv(("VELTO_FIXTURE_RUNNING_" + m_id.toUtf8()).constData(), "0");
    }
    std::unique_ptr<QWidget> menuBarView() override {
        fail(Op::MenuBarView, m_op, m_how);
        // Under a Null plan this returns no view instead of throwing. Other plans get a
        // FaultyView, which carries the plan on to paint, mouse or timer.
        if (m_op == Op::MenuBarView && m_how == How::Null)
            return nullptr;
        return std::make_unique<FaultyView>(m_id, m_op, m_how);
    }
    std::unique_ptr<QWidget> detailView() override {
        fail(Op::DetailView, m_op, m_how);
        if (m_op == Op::DetailView && m_how == How::Null)
            return nullptr;
        return std::make_unique<FaultyView>(QStringLiteral("detail ") + m_id, m_op, m_how);
    }
    void setPublicIPLookupEnabled(bool) override { fail(Op::PublicIP, m_op, m_how); }

private:
    QString m_id;
    Op m_op;
    How m_how;
};

velto::WidgetList faultyPair(const char* id, Op op, How how) {
    // With Std or Int, makeWidgets throws before either widget is built. With Null, the pair is
    // built as usual.
    fail(Op::MakeWidgets, op, how);
    const QString name = QString::fromLatin1(id);
    return {std::make_shared<FaultyWidget>(name, op, how),
            std::make_shared<FaultyWidget>(name + QStringLiteral("-ok"), Op::None, How::Null)};
}

// These are healthy widgets whose only oddity is their id. The list keeps the given order and any
// duplicates, which TwinIDs relies on.
velto::WidgetList withIDs(const QStringList& ids) {
    velto::WidgetList widgets;
    for (const QString& id : ids)
        widgets.push_back(std::make_shared<FaultyWidget>(id, Op::None, How::Null));
    return widgets;
}

} // namespace

// The entry's makeWidgets builds a fresh pair on every call, always with the same id, Op and How.
#define VELTO_FAULTY_ENTRY(Name, id, op, how)                                                      \
    class Name final : public velto::PluginEntry {                                                 \
    public:                                                                                        \
        velto::WidgetList makeWidgets() const override { return faultyPair(id, op, how); }         \
    };

// The ids are passed as a brace list, so an entry can give one id or several.
#define VELTO_ID_ENTRY(Name, ...)                                                                  \
    class Name final : public velto::PluginEntry {                                                 \
    public:                                                                                        \
        velto::WidgetList makeWidgets() const override { return withIDs({__VA_ARGS__}); }          \
    };

namespace {
// Each hook the host calls has one Std entry and one Int entry. Crash, Null and the Qt-called Ops
// (Paint, MousePress, Timer) appear in single entries.
VELTO_FAULTY_ENTRY(MakeWidgetsStd, "make-std", Op::MakeWidgets, How::Std)
VELTO_FAULTY_ENTRY(MakeWidgetsInt, "make-int", Op::MakeWidgets, How::Int)
VELTO_FAULTY_ENTRY(IDStd, "id-std", Op::ID, How::Std)
VELTO_FAULTY_ENTRY(IDInt, "id-int", Op::ID, How::Int)
VELTO_FAULTY_ENTRY(DisplayNameStd, "name-std", Op::DisplayName, How::Std)
VELTO_FAULTY_ENTRY(DisplayNameInt, "name-int", Op::DisplayName, How::Int)
VELTO_FAULTY_ENTRY(StartStd, "start-std", Op::Start, How::Std)
VELTO_FAULTY_ENTRY(StartInt, "start-int", Op::Start, How::Int)
VELTO_FAULTY_ENTRY(StopStd, "stop-std", Op::Stop, How::Std)
VELTO_FAULTY_ENTRY(StopInt, "stop-int", Op::Stop, How::Int)
VELTO_FAULTY_ENTRY(MenuBarViewStd, "menu-std", Op::MenuBarView, How::Std)
VELTO_FAULTY_ENTRY(MenuBarViewInt, "menu-int", Op::MenuBarView, How::Int)
VELTO_FAULTY_ENTRY(DetailViewStd, "detail-std", Op::DetailView, How::Std)
VELTO_FAULTY_ENTRY(DetailViewInt, "detail-int", Op::DetailView, How::Int)
VELTO_FAULTY_ENTRY(PublicIPStd, "ip-std", Op::PublicIP, How::Std)
VELTO_FAULTY_ENTRY(PublicIPInt, "ip-int", Op::PublicIP, How::Int)
VELTO_FAULTY_ENTRY(NullViews, "null-views", Op::MenuBarView, How::Null)
VELTO_FAULTY_ENTRY(NullDetail, "null-detail", Op::DetailView, How::Null)
VELTO_FAULTY_ENTRY(MenuBarViewCrash, "menu-crash", Op::MenuBarView, How::Crash)
VELTO_FAULTY_ENTRY(PaintStd, "paint-std", Op::Paint, How::Std)
VELTO_FAULTY_ENTRY(MousePressInt, "mouse-int", Op::MousePress, How::Int)
VELTO_FAULTY_ENTRY(TimerStd, "timer-std", Op::Timer, How::Std)
VELTO_ID_ENTRY(EmptyID, QString())
VELTO_ID_ENTRY(LongID, QString(1000, QLatin1Char('a')))
VELTO_ID_ENTRY(NewlineID, QStringLiteral("evil\nSMOKE_TEST_LOADED_WIDGET_IDS: forged"))
VELTO_ID_ENTRY(UppercaseID, QStringLiteral("Upper"))
VELTO_ID_ENTRY(RightToLeftID, QStringLiteral("abc\u202Edef"))
VELTO_ID_ENTRY(BuiltInID, QStringLiteral("cpu"))
VELTO_ID_ENTRY(TwinIDs, QStringLiteral("twin"), QStringLiteral("twin"))
} // namespace

// All 29 entry classes defined above are listed here in the plug-in class table.
VELTO_PLUGIN_CLASSES(
    VELTO_PLUGIN_CLASS(MakeWidgetsStd), VELTO_PLUGIN_CLASS(MakeWidgetsInt),
    VELTO_PLUGIN_CLASS(IDStd), VELTO_PLUGIN_CLASS(IDInt), VELTO_PLUGIN_CLASS(DisplayNameStd),
    VELTO_PLUGIN_CLASS(DisplayNameInt), VELTO_PLUGIN_CLASS(StartStd), VELTO_PLUGIN_CLASS(StartInt),
    VELTO_PLUGIN_CLASS(StopStd), VELTO_PLUGIN_CLASS(StopInt), VELTO_PLUGIN_CLASS(MenuBarViewStd),
    VELTO_PLUGIN_CLASS(MenuBarViewInt), VELTO_PLUGIN_CLASS(DetailViewStd),
    VELTO_PLUGIN_CLASS(DetailViewInt), VELTO_PLUGIN_CLASS(PublicIPStd),
    VELTO_PLUGIN_CLASS(PublicIPInt), VELTO_PLUGIN_CLASS(NullViews), VELTO_PLUGIN_CLASS(NullDetail),
    VELTO_PLUGIN_CLASS(MenuBarViewCrash), VELTO_PLUGIN_CLASS(PaintStd),
    VELTO_PLUGIN_CLASS(MousePressInt), VELTO_PLUGIN_CLASS(TimerStd), VELTO_PLUGIN_CLASS(EmptyID),
    VELTO_PLUGIN_CLASS(LongID), VELTO_PLUGIN_CLASS(NewlineID), VELTO_PLUGIN_CLASS(UppercaseID),
    VELTO_PLUGIN_CLASS(RightToLeftID), VELTO_PLUGIN_CLASS(BuiltInID), VELTO_PLUGIN_CLASS(TwinIDs))
