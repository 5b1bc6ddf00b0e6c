/*
 * ShowNotice only records the text and the tick count it starts from; DrawNotice keeps nothing and
 * draws whatever line it is handed.
 */
#include "app/notice.h"

#include "app/overlay.h"
#include "app/scene.h"
#include "app/velkor1.h"
#include "gl/gl_binding.h"
#include "platform/clock.h"

namespace {

constexpr int NoticePadding = 4; // pixels of backdrop left and right of the text
constexpr int NoticeBaseline = NoticeTop + 12;

// The notice: blended (its backdrop).
void SetNoticePassState() {
    SetOverlayPassState();
    // Must follow SetOverlayPassState, which turns blending off.
    glEnable(GL_BLEND);
}

} // namespace

void TGLForm::ShowNotice(const std::string& Text) {
    Notice.Text = Text;
    Notice.Since = platform::GetTickCount();
}

void DrawNotice(TTextLines& Text, const std::string& Line) {
    const int width = Text.Face()->TextExtent(Line).Width;
    SetNoticePassState();
    glColor4f(0, 0, 0, 0.5f);
    // A text 50 pixels wide gets a strip from x 0 to 58 and starts at 4.
    glRecti(NoticeLeft, NoticeTop, NoticeLeft + width + 2 * NoticePadding,
            NoticeTop + NoticeHeight);
    glDisable(GL_BLEND);
    glColor3f(1, 1, 1);
    Text.Draw(NoticeLeft + NoticePadding, NoticeBaseline, Line);
    SetKeptState();
}
