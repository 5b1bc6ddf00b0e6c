#include "models/player_drawing.h"

#include "gl/gl_binding.h"
#include "models/q2_player.h"

void DrawPlayer(TQ2Player& Player, const TDrawOptions& Options) {
    TShadowTint tint = BoundShadowTint();
    DrawPlayer(Player, tint, Options);
}

void DrawPlayer(TQ2Player& Player, TShadowTint& Tint, const TDrawOptions& Options) {
    const int body = Player.ShownFrame(Player.Body, Player.Frame);
    const int weapon = Player.ShownFrame(Player.Weapon, Player.Frame);
    if (Options.Shadow) {
        glPushMatrix();
        glMultMatrixf(ShadowMatrix);
        SetShadowPassState(Tint);
        Player.Body.DrawShadow(body);
        Player.Weapon.DrawShadow(weapon);
        glPopMatrix();
    }
    const TModelLight* light = Options.Light ? &*Options.Light : nullptr;
    Player.Body.Draw(body, Tint, light);
    Player.Weapon.Draw(weapon, Tint, light);
    if (Player.OnDraw) Player.OnDraw(&Player);
}
