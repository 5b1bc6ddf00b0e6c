/*
 * Draws one posed player in a fixed order of passes: shadow, body and weapon in the chosen view,
 * then the optional line overlays, then the player's hook. Two frame numbers, worked out once at
 * the start, are used by every pass, so shadow, skin and overlays agree. The tint record links
 * successive calls: the shadow pass uses what the previous player left there, and the view pass
 * then replaces it.
 */
#include "models/player_drawing.h"

#include "gl/gl_binding.h"
#include "models/q2_player.h"

#include <algorithm>
#include <limits>

namespace {

// The twelve edges of the box around the vertices of the models drawn at their frames.
void DrawBounds(const TQ2Model& Body, int BodyFrame, const TQ2Model& Weapon, int WeaponFrame) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    float lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
    bool any = false;
    for (const auto& [model, frame] :
         {std::pair{&Body, BodyFrame}, std::pair{&Weapon, WeaponFrame}}) {
        // The frame only decides whether a model counts; the box is measured from whatever
        // Vertices holds now, so the pose must already be in place.
        if (frame < 0 || frame >= model->FrameCount()) continue;
        for (const TVector3& v : model->Vertices) {
            const float p[3] = {v.x, v.y, v.z};
            for (int k = 0; k < 3; ++k)
                lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
            any = true;
        }
    }
    // With no vertex seen, lo is still +infinity and hi -infinity, which would give no drawable
    // box.
    if (!any) return;
    glDisable(GL_TEXTURE_2D);
    glColor3fv(BoundsColour);
    glBegin(GL_LINES);
    for (int axis = 0; axis < 3; ++axis)
        for (int corner = 0; corner < 4; ++corner) {
            // The edge along axis through the corner of the other two axes' low and high sides.
            float p[3];
            const int u = (axis + 1) % 3, w = (axis + 2) % 3;
            // The two bits of corner pick the sides: for axis 0 (u = 1, w = 2), corner 2 means low
            // y and high z. Three axes times four corners give the twelve edges.
            p[u] = corner & 1 ? hi[u] : lo[u];
            p[w] = corner & 2 ? hi[w] : lo[w];
            p[axis] = lo[axis];
            glVertex3fv(p);
            p[axis] = hi[axis];
            glVertex3fv(p);
        }
    glEnd();
    glEnable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
}

} // namespace

void DrawPlayer(TQ2Player& Player, const TDrawOptions& Options) {
    // The tint lives for this call only, so what the view pass records in it is dropped; callers
    // drawing several players in a row pass their own.
    TShadowTint tint = BoundShadowTint();
    DrawPlayer(Player, tint, Options);
}

void DrawPlayer(TQ2Player& Player, TShadowTint& Tint, const TDrawOptions& Options) {
    const int body = Player.ShownFrame(Player.Body, Player.Frame);
    const int weapon = Player.ShownFrame(Player.Weapon, Player.Frame);
    // Must come before the view pass, which overwrites Tint.
    if (Options.Shadow) {
        glPushMatrix();
        glMultMatrixf(ShadowMatrix);
        SetShadowPassState(Tint);
        Player.Body.DrawShadow(body);
        Player.Weapon.DrawShadow(weapon);
        glPopMatrix();
    }
    const TModelLight* light = Options.Light ? &*Options.Light : nullptr;
    const TModelView view = Options.View;
    for (const auto& [model, frame] :
         {std::pair{&Player.Body, body}, std::pair{&Player.Weapon, weapon}}) {
        switch (view) {
        case TModelView::Textured:
        case TModelView::TexturedWireframe:
            model->Draw(frame, Tint, light);
            break;
        case TModelView::Wireframe:
            // No skin is bound in this view, so the tint is recorded by hand, and only for a frame
            // the model has, or the next player's shadow would differ between views.
            if (frame >= 0 && frame < model->FrameCount()) model->RecordTint(Tint);
            break;
        case TModelView::Shaded:
            model->DrawShaded(frame, Tint, light ? *light : UntexturedLight);
            break;
        }
    }
    if (view == TModelView::TexturedWireframe || view == TModelView::Wireframe) {
        Player.Body.DrawWireframe(body, WireframeColour);
        Player.Weapon.DrawWireframe(weapon, WireframeColour);
    }
    if (Options.Normals) {
        Player.Body.DrawNormals(body, NormalLength, NormalColour);
        Player.Weapon.DrawNormals(weapon, NormalLength, NormalColour);
    }
    if (Options.Bounds) DrawBounds(Player.Body, body, Player.Weapon, weapon);
    if (Player.OnDraw) Player.OnDraw(&Player);
}
