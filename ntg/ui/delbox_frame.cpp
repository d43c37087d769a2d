/*
 * Assembles the DelBox page on top of MessageBoxFrame: its columns, a picture painter for the
 * action column, three buttons and a popup menu. Two of its actions come ready-made from the
 * caller's list; the third mirrors an engine command to which the page lends its execute function
 * for as long as it exists.
 */
#include "ntg/ui/delbox_frame.h"

#include "ntg/engine/actions/engine_actions.h"
#include "ntg/engine/records/data_module.h"
#include "ntg/ui/check_pictures.h"
#include "ntg/ui/command_actions.h"
#include "platform/dataset/table.h"
#include "platform/ui/action.h"
#include "platform/ui/dbgrid.h"

#include <QMenu>
#include <QPainter>

namespace ntg {

namespace {

// The built-in actions that have a picture of their own.
constexpr std::int64_t kErrorMessageAction = 3;
constexpr std::int64_t kHeaderNoticeAction = 4;

// Each entry is a field name, a heading and a width, in display order. The painter in the
// constructor refers to "idaction" by the same name.
std::vector<ui::GridColumn> DelBoxColumns()
{
    return {{"Selected", "#", 22},      {"attachment", "@", 22},         {"idaction", "Action", 48},
            {"from", "From", 180},      {"to", "To", 150},               {"subject", "Subject", 220},
            {"size", "Size", 64},       {"date", "Date", 150},           {"organization", "Organization", 120},
            {"Prichina", "Reason", 200}};
}

} // namespace

SortState& DelboxFrame::Sort()
{
    // One object for the whole program, created at the first call, so a sort order outlives the
    // page on which it was chosen.
    static SortState state;
    return state;
}

DelboxFrame::DelboxFrame(DataModule& dm, EngineActions& actions, const std::vector<ui::Action*>& dmActions,
                         QObject* owner, QWidget* parent)
    : MessageBoxFrame(dm, actions, MessageBox::DelBox, Sort(), DelBoxColumns(), owner, parent)
{
    setObjectName(QStringLiteral("DelboxFrame"));
    errorMessagePicture_ = DrawMessagePicture(MessagePicture::ErrorMessage);
    headerNoticePicture_ = DrawMessagePicture(MessagePicture::HeaderNotice);
    // Runs for each painted cell, so the pictures are drawn once beforehand and reused. Any other
    // action id leaves the cell without a picture.
    Grid()->SetCellPainter("idaction", [this](dataset::RowId row, QPainter& painter, const QRect& cell) {
        const std::int64_t action = Box().Field(row, "idaction").AsInteger();
        const QPoint corner = CenteredPictureCorner(cell) - QPoint(3, 3); // a 16 x 16 picture
        if (action == kErrorMessageAction)
            painter.drawPixmap(corner, errorMessagePicture_);
        else if (action == kHeaderNoticeAction)
            painter.drawPixmap(corner, headerNoticePicture_);
    });

    Command& moveToInBox = actions.DelboxFrame()["MoveToInBox"];
    moveToInBox_ = CommandAction(this, moveToInBox);
    moveToInBox.execute = [this] { MoveRows(dm_.cdsInBox, std::nullopt); };

    // ActionNamed throws when a name is missing, so the caller's list must contain both actions.
    ui::Action* retrieveBody = ActionNamed(dmActions, "DelRetrieveBody");
    ui::Action* complain = ActionNamed(dmActions, "DelBoxComplain");
    AddButton(QStringLiteral("btnRetriveBody"), retrieveBody);
    AddButton(QStringLiteral("btnMove2InBox"), moveToInBox_);
    AddButton(QStringLiteral("Button1"), complain);

    QMenu* menu = PopupMenu();
    menu->addAction(retrieveBody->qaction());
    menu->addSeparator();
    menu->addAction(moveToInBox_->qaction());

    LoadComponents(this);
}

DelboxFrame::~DelboxFrame()
{
    // The function captures this page, and the command lives on in the engine, so it must be taken
    // back before the page is gone.
    actions_.DelboxFrame()["MoveToInBox"].execute = nullptr;
}

} // namespace ntg
