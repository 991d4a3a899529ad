#!/usr/bin/env python3
"""Writes the game's weapon, pickup, companion and on-foot data files under
data/: one template per boon level (they differ only in numbers), the sprites
they show and the boon and effect assets that name them. Run from the root:
    python3 scripts/make-game-data.py
"""
import os
import math

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")

PLAYER, ENEMY, WEAPON, PICKUP = 8, 9, 10, 11
ENEMY_MASK = 1 << ENEMY


def write(path, text):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(text.rstrip() + "\n")


def fmt(v):
    if isinstance(v, float):
        s = ("%.3f" % v).rstrip("0")
        return s + "0" if s.endswith(".") else s
    return str(v)


# ---- sprites ---------------------------------------------------------------

def circle(name, radius, fill, outline=None, width=0.05, segments=24, filled=True, note=""):
    lines = [f"# {note}" if note else None, "type: Engine.Sprite", "shape: Circle",
             f"radius: {fmt(radius)}", f"segments: {segments}"]
    if not filled:
        lines.append("filled: false")
    lines.append(f'fillColor: "{fill}"')
    if outline:
        lines += [f'outlineColor: "{outline}"', f"outlineWidth: {fmt(width)}"]
    write(f"sprites/game/{name}.yaml", "\n".join(l for l in lines if l))


def polygon(name, points, fill, outline=None, width=0.05, note=""):
    pts = ", ".join(f"[{fmt(round(x, 3))}, {fmt(round(y, 3))}]" for x, y in points)
    lines = [f"# {note}" if note else None, "type: Engine.Sprite", "shape: Polygon",
             f"points: [{pts}]", f'fillColor: "{fill}"']
    if outline:
        lines += [f'outlineColor: "{outline}"', f"outlineWidth: {fmt(width)}"]
    write(f"sprites/game/{name}.yaml", "\n".join(l for l in lines if l))


def star(n, outer, inner, phase=90.0):
    pts = []
    for i in range(2 * n):
        r = outer if i % 2 == 0 else inner
        a = math.radians(phase + 180.0 * i / n)
        pts.append((r * math.cos(a), r * math.sin(a)))
    return pts


def regular(n, r, phase=90.0):
    return [(r * math.cos(math.radians(phase + 360.0 * i / n)),
             r * math.sin(math.radians(phase + 360.0 * i / n))) for i in range(n)]


def sprites():
    circle("coconut", 0.45, "#7A4B22", "#F3E2C0", 0.08, note="A coconut of the coconut ring.")
    circle("shock-field", 1.0, "#52D8FF", "#E8FBFF", 0.06, 40,
           note="The shock field while it is live (scaled to its radius).")
    polygon("machete", [(-0.12, 0.0), (0.12, 0.0), (0.22, 2.6), (0.0, 3.1), (-0.1, 2.6)],
            "#D8DEE6", "#3B4048", 0.05, note="A machete blade, pointing out from its pivot.")
    circle("flame", 0.4, "#FF7A1A", "#FFD23F", 0.1, 12, note="A patch of burning rubber.")
    polygon("missile", [(0, 0.5), (0.16, 0.05), (0.16, -0.4), (-0.16, -0.4), (-0.16, 0.05)],
            "#E8E8E8", "#C0392B", 0.07, note="An air-strike missile, nose up.")
    circle("telegraph", 1.5, "#FF3B30", "#FF3B30", 0.12, 32, filled=False,
           note="Where an air strike will land.")
    circle("blast", 1.0, "#FF9F1C", "#FFF3B0", 0.12, 28, note="A blast (scaled to its radius).")
    polygon("gem", [(0, 0.3), (0.2, 0), (0, -0.3), (-0.2, 0)], "#3FA9F5", "#D6F0FF", 0.05,
            note="An experience gem.")
    polygon("gem-big", [(0, 0.45), (0.3, 0), (0, -0.45), (-0.3, 0)], "#7B4DFF", "#E5DBFF", 0.06,
            note="A large experience gem.")
    polygon("heart", [(0, -0.35), (0.35, 0.05), (0.3, 0.28), (0.15, 0.35), (0, 0.22),
                      (-0.15, 0.35), (-0.3, 0.28), (-0.35, 0.05)], "#FF4D6D", "#FFFFFF", 0.05,
            note="A repair kit (health).")
    polygon("vault", [(-0.35, -0.3), (0.35, -0.3), (0.35, 0.3), (-0.35, 0.3)], "#F4C430",
            "#6B4E00", 0.07, note="A cash vault.")
    polygon("companion-token", star(5, 0.5, 0.22), "#C86BFA", "#FFFFFF", 0.06,
            note="A companion's pickup.")
    circle("part-wheel", 0.4, "#2B2B2B", "#A0A0A0", 0.1, 16, note="Car part: a wheel.")
    polygon("part-door", [(-0.3, -0.4), (0.3, -0.4), (0.3, 0.4), (-0.3, 0.4)], "#F2C14E",
            "#3A2E12", 0.06, note="Car part: a door.")
    polygon("part-engine", regular(6, 0.42), "#8C8C8C", "#2E2E2E", 0.07,
            note="Car part: the engine block.")
    polygon("part-bumper", [(-0.55, -0.15), (0.55, -0.15), (0.45, 0.15), (-0.45, 0.15)],
            "#BFBFBF", "#3A3A3A", 0.05, note="Car part: a bumper.")
    circle("magnet-ring", 1.0, "#7FE0FF", "#7FE0FF", 0.04, 48, filled=False,
           note="The car's pickup magnet (scaled to its base radius).")
    polygon("walker", [(0, 0.5), (0.35, 0.1), (0.3, -0.45), (-0.3, -0.45), (-0.35, 0.1)],
            "#4CD964", "#0F3D1A", 0.06, note="The driver on foot, facing up.")
    circle("drone", 0.35, "#2EC4B6", "#E0FFFA", 0.07, 6, note="The drone companion.")
    polygon("parrot", [(0, 0.45), (0.4, -0.1), (0.15, -0.05), (0, -0.4), (-0.15, -0.05),
                       (-0.4, -0.1)], "#FF5A36", "#FFE066", 0.06, note="The parrot companion.")
    polygon("runner", [(0, 0.45), (0.32, -0.35), (0, -0.18), (-0.32, -0.35)], "#D9843B",
            "#4A2A0E", 0.05, note="A runner: small, quick, an arrowhead.")
    polygon("boss", star(8, 1.3, 0.85), "#8E3BD9", "#FFFFFF", 0.1,
            note="The boss: a large spiked wheel.")


# ---- weapons ---------------------------------------------------------------

HEADER = "# Generated by scripts/make-game-data.py: {what}.\n"
OWNED = "Gearkit.Actors.OwnableDistributor"


def kinematic():
    return ("    - type: Engine.Rigidbody2D\n      bodyType: Kinematic\n"
            "      gravityScale: 0\n")


def weapon_root(name, extra_components, children, what):
    return (HEADER.format(what=what) +
            f"template:\n  name: {name}\n  layer: {WEAPON}\n  components:\n"
            f"    - type: {OWNED}\n    - type: Engine.Animations.PositionConstraint\n" +
            extra_components + ("  children:\n" + children if children else ""))


def coconut(level):
    radius = 2.6 + 0.35 * level
    nuts = 2 + level
    power = 1 + level
    comps = kinematic() + (
        f"    - type: Engine.CircleCollider2D\n      isTrigger: true\n      radius: {fmt(radius + 0.4)}\n"
        f"    - type: CoconutBehaviour\n      model: 2\n      activeTime: {fmt(2.0 + 0.4 * level)}\n"
        f"      inactiveTime: {fmt(max(0.6, 2.0 - 0.3 * level))}\n"
        "      floatScale: {BaseValue: 1, Expression: \"b*dur/100\"}\n"
        f"    - type: HitBox2D\n      power: {{BaseValue: {power}, Expression: \"b*pow\"}}\n"
        "      periodicHits: true\n      periodicHitsInterval: 0.5\n")
    kids = "".join(
        f"        - name: Coconut {i + 1}\n"
        f"          position: [{fmt(round(radius * math.cos(2 * math.pi * i / nuts), 3))}, "
        f"{fmt(round(radius * math.sin(2 * math.pi * i / nuts), 3))}, 0]\n"
        "          components:\n            - type: Engine.SpriteRenderer\n"
        "              sprite: sprites/game/coconut.yaml\n              sortingOrder: 7\n"
        for i in range(nuts))
    children = ("    - id: 2\n      name: Ring\n      components:\n"
                f"        - type: WheelSpinner\n          rotation: [0, 0, {140 + 20 * level}]\n"
                "      children:\n" + kids)
    return weapon_root(f"Coconut-{level}", comps, children,
                       f"coconut ring, level {level}: {nuts} coconuts orbit the car")


def shock(level):
    radius = 2.4 + 0.4 * level
    comps = kinematic() + (
        f"    - type: Engine.CircleCollider2D\n      id: 3\n      isTrigger: true\n"
        f"      radius: {fmt(radius)}\n"
        "    - type: ColliderFlickerBehaviour\n      delayTime: 0.5\n"
        f"      activeTime: {fmt(0.35 + 0.05 * level)}\n"
        f"      inactiveTime: {fmt(max(0.5, 1.6 - 0.2 * level))}\n"
        "      floatScale: {BaseValue: 1, Expression: \"b*dur/100\"}\n"
        "      activeEvent:\n"
        "        - {target: 4, component: Engine.SpriteRenderer, method: SetEnabled, argument: true}\n"
        "      inactiveEvent:\n"
        "        - {target: 4, component: Engine.SpriteRenderer, method: SetEnabled, argument: false}\n"
        f"    - type: HitBox2D\n      power: {{BaseValue: {1 + level}, Expression: \"b*pow\"}}\n")
    children = ("    - name: Field\n"
                f"      scale: [{fmt(radius)}, {fmt(radius)}, 1]\n      components:\n"
                "        - type: Engine.SpriteRenderer\n          id: 4\n"
                "          enabled: false\n          sprite: sprites/game/shock-field.yaml\n"
                "          color: \"#FFFFFF80\"\n          sortingOrder: 2\n")
    return weapon_root(f"ShockField-{level}", comps, children,
                       f"shock field, level {level}: a pulse around the car")


def machete(level):
    blades = 1 + (level + 1) // 2
    comps = ("    - type: MacheteBehaviour\n      delayTime: 0.2\n"
             f"      activeTime: {fmt(1.2 + 0.2 * level)}\n"
             f"      inactiveTime: {fmt(max(0.4, 1.2 - 0.15 * level))}\n"
             "      floatScale: {BaseValue: 1, Expression: \"b*dur/100\"}\n"
             "      activeEvent:\n")
    on = off = ""
    for i in range(blades):
        on += (f"        - {{target: {10 + i}, component: Engine.Collider2D, method: SetEnabled, argument: true}}\n"
               f"        - {{target: {20 + i}, component: Engine.SpriteRenderer, method: SetEnabled, argument: true}}\n")
        off += (f"        - {{target: {10 + i}, component: Engine.Collider2D, method: SetEnabled, argument: false}}\n"
                f"        - {{target: {20 + i}, component: Engine.SpriteRenderer, method: SetEnabled, argument: false}}\n")
    comps += on + "      inactiveEvent:\n" + off
    kids = ""
    for i in range(blades):
        kids += (f"        - name: Blade {i + 1}\n"
                 f"          rotation: [0, 0, {fmt(360.0 * i / blades)}]\n          components:\n"
                 "            - type: Engine.Rigidbody2D\n              bodyType: Kinematic\n"
                 "              gravityScale: 0\n"
                 f"            - type: Engine.BoxCollider2D\n              id: {10 + i}\n"
                 "              enabled: false\n              isTrigger: true\n"
                 f"              size: [0.5, {fmt(2.4 + 0.15 * level)}]\n"
                 f"              offset: [0, {fmt(1.7)}]\n"
                 f"            - type: HitBox2D\n              power: {{BaseValue: {2 + level}, Expression: \"b*pow\"}}\n"
                 f"            - type: Engine.SpriteRenderer\n              id: {20 + i}\n"
                 "              enabled: false\n              sprite: sprites/game/machete.yaml\n"
                 "              sortingOrder: 7\n")
    children = ("    - name: Swing\n      components:\n"
                f"        - type: WheelSpinner\n          rotation: [0, 0, {-260 - 30 * level}]\n"
                "      children:\n" + kids)
    return weapon_root(f"Machete-{level}", comps, children,
                       f"machete, level {level}: {blades} blades sweep round the car")


def fire(level):
    comps = (
        "    - type: FireTiresBehaviour\n      autoLauncher: 3\n"
        "    - type: ProjectileLauncher2D\n      id: 2\n      projectileTemplate: 5\n"
        "      launchPos: 1\n      burstAmount: {BaseValue: 1, Expression: \"b\"}\n"
        "      burstPeriod: 0.05\n      launchImpulseFSS: {BaseValue: 0, Expression: \"b\"}\n"
        "    - type: LauncherAutoShoot\n      id: 3\n      launcher: 2\n      alwaysShoot: true\n"
        f"      cooldown: {{BaseValue: {fmt(max(0.08, 0.2 - 0.02 * level))}, Expression: \"b\"}}\n")
    children = ("    - name: Templates\n      active: false\n      children:\n"
                f"        - id: 4\n          name: Flame\n          layer: {WEAPON}\n          components:\n"
                "            - type: Engine.Rigidbody2D\n              id: 6\n"
                "              bodyType: Kinematic\n              gravityScale: 0\n"
                "            - type: Engine.CircleCollider2D\n              id: 7\n"
                f"              isTrigger: true\n              radius: {fmt(0.45 + 0.05 * level)}\n"
                "            - type: Projectile2D\n              id: 5\n              rb2d: 6\n"
                "              collider2D: 7\n              hitBox: 8\n              distributor: 9\n"
                f"              timeToLive: {fmt(1.2 + 0.4 * level)}\n"
                "            - type: HitBox2D\n              id: 8\n"
                f"              power: {{BaseValue: {level}, Expression: \"b*pow\"}}\n"
                "              periodicHits: true\n              periodicHitsInterval: 0.4\n"
                f"            - type: {OWNED}\n              id: 9\n              ownables: [8]\n"
                "            - type: Engine.SpriteRenderer\n              sprite: sprites/game/flame.yaml\n"
                "              sortingOrder: 3\n")
    root = weapon_root(f"FireTyres-{level}", comps, children,
                       f"fire tyres, level {level}: burning tracks while the car moves")
    return root.replace("template:\n", "template:\n  id: 1\n", 1)


def airstrike(level):
    guns = 1 + (level - 1) // 2
    blast = 1.6 + 0.25 * level
    comps = (
        f"    - type: AirStrikeBehaviour\n      telegraphTemplate: templates/game/effects/Telegraph.yaml\n"
        f"      launchers: [{', '.join(str(40 + i) for i in range(guns))}]\n"
        "      target: 30\n      scanner: 31\n      useRandomPosRot: true\n"
        f"      cooldown: {{BaseValue: {fmt(max(1.2, 3.2 - 0.4 * level))}, Expression: \"b\"}}\n"
        "    - type: Engine.Rigidbody2D\n      bodyType: Kinematic\n      gravityScale: 0\n"
        "    - type: Engine.CircleCollider2D\n      isTrigger: true\n      radius: 10\n"
        "    - type: ActorScanner2D\n      id: 31\n      sortByDistance: true\n")
    kids = ("    - id: 32\n      name: Aim\n      components:\n"
            "        - type: TransformRandomizer\n          id: 30\n"
            "          randomizeRotation: true\n          rotationMax: 360\n")
    for i in range(guns):
        kids += (f"    - name: Pivot {i + 1}\n      components:\n"
                 "        - type: TransformRandomizer\n          randomizePosition: false\n"
                 "          randomizeRotation: true\n          rotationMax: 360\n"
                 "      children:\n"
                 f"        - id: {50 + i}\n          name: Launcher {i + 1}\n"
                 "          position: [0, 1.2, 0]\n          components:\n"
                 f"            - type: ProjectileLauncher2D\n              id: {40 + i}\n"
                 f"              projectileTemplate: 61\n              launchPos: {50 + i}\n"
                 "              target: 32\n"
                 "              burstAmount: {BaseValue: 1, Expression: \"b\"}\n"
                 f"              launchImpulseFSS: {{BaseValue: 6, Expression: \"b\"}}\n")
    kids += ("    - name: Templates\n      active: false\n      children:\n"
             f"        - name: Missile\n          layer: {WEAPON}\n          components:\n"
             "            - type: Engine.Rigidbody2D\n              id: 62\n              gravityScale: 0\n"
             "            - type: Gearkit.Actors.HomingProjectile2D\n              id: 61\n"
             "              rb2d: 62\n              timeToLive: 4\n              forwardAccel: 6\n"
             "              maxSpeed: 16\n              destroyTargetDistance: 0.8\n"
             "              spawnOnDestroy: 71\n"
             "            - type: Engine.SpriteRenderer\n              sprite: sprites/game/missile.yaml\n"
             "              sortingOrder: 8\n"
             f"        - name: Blast\n          layer: {WEAPON}\n          components:\n"
             "            - type: Engine.Rigidbody2D\n              bodyType: Kinematic\n"
             "              gravityScale: 0\n"
             f"            - type: Engine.CircleCollider2D\n              isTrigger: true\n"
             f"              radius: {fmt(blast)}\n"
             "            - type: HitBox2D\n              id: 71\n"
             f"              power: {{BaseValue: {3 + 2 * level}, Expression: \"b*pow\"}}\n"
             "            - type: ParticleLifetime\n              lifetime: 0.35\n"
             f"              startScale: 0.4\n              endScale: 1\n"
             "          children:\n            - name: Flash\n"
             f"              scale: [{fmt(blast)}, {fmt(blast)}, 1]\n              components:\n"
             "                - type: Engine.SpriteRenderer\n"
             "                  sprite: sprites/game/blast.yaml\n                  sortingOrder: 9\n")
    return weapon_root(f"AirStrike-{level}", comps, kids,
                       f"air strike, level {level}: {guns} missile(s) at scanned enemies")


def gun(level):
    comps = kinematic() + (
        "    - type: Engine.CircleCollider2D\n      isTrigger: true\n"
        f"      radius: {fmt(8.0 + 0.4 * level)}\n"
        "    - type: ActorScanner2D\n      id: 31\n      sortByDistance: true\n"
        "    - type: ProjectileLauncher2D\n      id: 32\n      projectileTemplate: 42\n"
        "      launchPos: 1\n"
        f"      burstAmount: {{BaseValue: {1 + (level - 1) // 2}, Expression: \"b\"}}\n"
        "      burstPeriod: 0.08\n      launchImpulseFSS: {BaseValue: 16, Expression: \"b\"}\n"
        "    - type: LauncherAutoShoot\n      scanner: 31\n      launcher: 32\n"
        f"      cooldown: {{BaseValue: {fmt(max(0.15, 0.34 - 0.04 * level))}, Expression: \"b\"}}\n"
        "      updateRotation: true\n")
    children = ("    - name: Templates\n      active: false\n      children:\n"
                f"        - name: Bullet\n          layer: {WEAPON}\n          components:\n"
                "            - type: Engine.Rigidbody2D\n              id: 41\n              gravityScale: 0\n"
                "            - type: Engine.CircleCollider2D\n              id: 43\n"
                "              isTrigger: true\n              radius: 0.15\n"
                "            - type: Projectile2D\n              id: 42\n              rb2d: 41\n"
                "              collider2D: 43\n              hitBox: 44\n              distributor: 45\n"
                f"              timeToLive: 1.2\n              destroyAgainstLayers: {ENEMY_MASK}\n"
                "              maxSpeed: 30\n"
                "            - type: HitBox2D\n              id: 44\n"
                f"              power: {{BaseValue: {1 + level // 3}, Expression: \"b*pow\"}}\n"
                "              maxHits: 1\n"
                f"            - type: {OWNED}\n              id: 45\n              ownables: [44]\n"
                "            - type: Engine.SpriteRenderer\n              sprite: sprites/game/bullet.yaml\n"
                "              sortingOrder: 6\n")
    root = weapon_root(f"Gun-{level}", comps, children, f"the car's gun, level {level}")
    return root.replace("template:\n", "template:\n  id: 1\n", 1)


# ---- companions ------------------------------------------------------------

def drone(level):
    comps = kinematic() + (
        "    - type: Engine.CircleCollider2D\n      isTrigger: true\n      radius: 8\n"
        "    - type: ActorScanner2D\n      id: 31\n      sortByDistance: true\n"
        "    - type: ProjectileLauncher2D\n      id: 32\n      projectileTemplate: 42\n"
        "      launchPos: 30\n      burstAmount: {BaseValue: 2, Expression: \"b\"}\n"
        "      burstPeriod: 0.1\n      launchImpulseFSS: {BaseValue: 6, Expression: \"b\"}\n"
        "    - type: LauncherAutoShoot\n      scanner: 31\n      launcher: 32\n"
        f"      cooldown: {{BaseValue: {fmt(1.1 - 0.2 * level)}, Expression: \"b\"}}\n")
    children = ("    - name: Orbit\n      components:\n"
                "        - type: WheelSpinner\n          rotation: [0, 0, 90]\n"
                "      children:\n"
                "        - id: 30\n          name: Drone\n          position: [2.2, 0, 0]\n"
                "          components:\n            - type: Engine.SpriteRenderer\n"
                "              sprite: sprites/game/drone.yaml\n              sortingOrder: 8\n"
                "    - name: Templates\n      active: false\n      children:\n"
                f"        - name: Bolt\n          layer: {WEAPON}\n          components:\n"
                "            - type: Engine.Rigidbody2D\n              id: 41\n              gravityScale: 0\n"
                "            - type: Engine.CircleCollider2D\n              id: 43\n"
                "              isTrigger: true\n              radius: 0.15\n"
                "            - type: Gearkit.Actors.HomingProjectile2D\n              id: 42\n"
                "              rb2d: 41\n              collider2D: 43\n              hitBox: 44\n"
                "              distributor: 45\n              timeToLive: 2\n"
                f"              destroyAgainstLayers: {ENEMY_MASK}\n              forwardAccel: 8\n"
                "              maxSpeed: 14\n              destroyTargetDistance: 0.3\n"
                "            - type: HitBox2D\n              id: 44\n"
                f"              power: {{BaseValue: {1 + level}, Expression: \"b*pow\"}}\n"
                "              maxHits: 1\n"
                f"            - type: {OWNED}\n              id: 45\n              ownables: [44]\n"
                "            - type: Engine.SpriteRenderer\n              sprite: sprites/game/bullet.yaml\n"
                "              color: \"#7FFFE5\"\n              sortingOrder: 6\n")
    return weapon_root(f"Drone-{level}", comps, children,
                       f"the drone companion, level {level}: orbits and fires homing bolts")


def parrot(level):
    comps = ""
    children = ("    - name: Orbit\n      components:\n"
                f"        - type: WheelSpinner\n          rotation: [0, 0, {-200 - 40 * level}]\n"
                "      children:\n"
                f"        - name: Parrot\n          position: [{fmt(3.2 + 0.3 * level)}, 0, 0]\n"
                "          components:\n"
                "            - type: Engine.Rigidbody2D\n              bodyType: Kinematic\n"
                "              gravityScale: 0\n"
                "            - type: Engine.CircleCollider2D\n              isTrigger: true\n"
                "              radius: 0.6\n"
                f"            - type: HitBox2D\n              power: {{BaseValue: {2 + level}, Expression: \"b*pow\"}}\n"
                "              periodicHits: true\n              periodicHitsInterval: 0.3\n"
                "            - type: Engine.SpriteRenderer\n              sprite: sprites/game/parrot.yaml\n"
                "              sortingOrder: 8\n")
    return weapon_root(f"Parrot-{level}", comps, children,
                       f"the parrot companion, level {level}: circles the car and pecks")


# ---- boons -------------------------------------------------------------------

WEAPONS = [
    # file, display name, description, builder, levels, id, template folder name
    ("gun", "Car Gun", "A roof gun that fires at the nearest enemy.", gun, 5, 201, "Gun"),
    ("coconut", "Coconut Ring", "Coconuts orbit the car, grow, crush and rest.", coconut, 5, 202,
     "Coconut"),
    ("shock-field", "Shock Field", "The chassis pulses with current now and then.", shock, 5, 203,
     "ShockField"),
    ("machete", "Machete", "Blades sweep round the car in bursts.", machete, 5, 204, "Machete"),
    ("fire-tyres", "Fire Tyres", "The tyres leave burning tracks while the car moves.", fire, 5,
     205, "FireTyres"),
    ("air-strike", "Air Strike", "Missiles land on enemies near the car.", airstrike, 5, 206,
     "AirStrike"),
]
COMPANIONS = [
    ("drone", "Drone", "A little drone that follows the car and fires homing bolts.", drone, 3,
     301, "Drone"),
    ("parrot", "Parrot", "A fierce parrot that circles the car and pecks at enemies.", parrot, 3,
     302, "Parrot"),
]


# The card and slot icon of each boon: the sprite of what it puts in play.
BOON_ICONS = {"Car Gun": "bullet", "Coconut Ring": "coconut", "Shock Field": "shock-field",
              "Machete": "machete", "Fire Tyres": "flame", "Air Strike": "missile",
              "Drone": "drone", "Parrot": "parrot", "Magnet": "magnet-ring", "Long Fuse": "telegraph"}


def active_boon(file, name, desc, builder, levels, ident, folder, what):
    paths = []
    for level in range(1, levels + 1):
        path = f"templates/game/boons/{folder}-{level}.yaml"
        write(path, builder(level))
        paths.append(path)
    listed = "".join(f"  - {p}\n" for p in paths)
    write(f"game/boons/{what}-{file}.yaml",
          f"# {HEADER.format(what=name)[2:]}"
          f"type: ActorBoonDefinition\n_displayName: {name}\n_description: {desc}\n"
          f"_icon: sprites/game/{BOON_ICONS[name]}.yaml\n"
          f"_stackLimit: {levels}\nboonType: Active\nID: {ident}\ntemplateBehaviours:\n{listed}")


def passive_boon(file, name, desc, ident, stat, per_level, levels, mult=False):
    paths = []
    for level in range(1, levels + 1):
        path = f"game/boons/effects/{file}-{level}.yaml"
        if mult:
            body = f"multipliers:\n  - {{Stat: {stat}, Mult: {fmt(1 + per_level * level)}}}\n"
        else:
            body = f"additions:\n  - {{Stat: {stat}, Additional: {per_level * level}}}\n"
        write(path, HEADER.format(what=f"{name} level {level}") +
              f"type: Gearkit.Actors.EffectModifyStats\n_effectName: {name} {level}\n" + body)
        paths.append(path)
    levels_text = "".join(f"  - {{Effects: [{p}]}}\n" for p in paths)
    write(f"game/boons/passive-{file}.yaml",
          HEADER.format(what=f"passive boon {name}") +
          f"type: ActorBoonDefinition\n_displayName: {name}\n_description: {desc}\n"
          f"_icon: sprites/game/{BOON_ICONS[name]}.yaml\n"
          f"_stackLimit: {levels}\nboonType: Passive\nID: {ident}\nactorEffects:\n{levels_text}")


def boons():
    for w in WEAPONS:
        active_boon(*w, what="weapon")
    for c in COMPANIONS:
        active_boon(*c, what="companion")
    passive_boon("magnet", "Magnet", "Pickups come from further away.", 104,
                 "game/attributes/magnet.yaml", 2, 4)
    passive_boon("long-fuse", "Long Fuse", "Weapons stay on longer and rest longer.", 105,
                 "game/attributes/duration.yaml", 20, 3)
    pool = [("game/boons/weapon-coconut.yaml", 8), ("game/boons/weapon-shock-field.yaml", 8),
            ("game/boons/weapon-machete.yaml", 8), ("game/boons/weapon-fire-tyres.yaml", 8),
            ("game/boons/weapon-air-strike.yaml", 6), ("game/boons/weapon-gun.yaml", 6),
            ("game/boons/passive-armour.yaml", 10), ("game/boons/passive-power.yaml", 10),
            ("game/boons/passive-reinforced.yaml", 5), ("game/boons/passive-magnet.yaml", 6),
            ("game/boons/passive-long-fuse.yaml", 5)]
    write("game/boons/default-pool.yaml",
          HEADER.format(what="the level-up pool: weapons, passive upgrades, further levels") +
          "type: BoonSystem.BoonPool\nweightedBoons:\n" +
          "".join(f"  - {{obj: {p}, weight: {w}}}\n" for p, w in pool))
    write("game/boons/companion-pool.yaml",
          HEADER.format(what="one entry per companion's boon") +
          "type: BoonSystem.BoonPool\nweightedBoons:\n" +
          "".join(f"  - {{obj: game/boons/companion-{c[0]}.yaml, weight: 10}}\n"
                  for c in COMPANIONS))
    for file, name, desc, *_ in COMPANIONS:
        write(f"game/companions/{file}.yaml",
              HEADER.format(what=f"the {name} companion") +
              f"type: CompanionData\ncompanionName: {name}\ndescription: {desc}\n"
              f"boonScreenIcon: sprites/game/{file}.yaml\npopUpIcon: sprites/game/{file}.yaml\n"
              f"appliedBoon: game/boons/companion-{file}.yaml\n")
        write(f"game/companions/add-{file}.yaml",
              HEADER.format(what=f"the effect that makes the {name} join") +
              f"type: AddCompanionEffect\n_effectName: Add {name}\n"
              f"companion: game/companions/{file}.yaml\n"
              "addCompanionVariable: game/boons/companion-joined.yaml\n"
              "companionPopUpVariable: game/variables/companion-popup.yaml\nreportPopUp: true\n")
        pickup(f"companion-{file}", "companion-token", [f"game/companions/add-{file}.yaml"],
               f"the {name}'s pickup: collect it and the {name} joins", drag=3, inactive=1.0)


# ---- pickups -----------------------------------------------------------------

def pickup(name, sprite, effects, what, car_only=True, drag=2.5, inactive=0.5, size=0.5):
    listed = ", ".join(effects)
    write(f"templates/game/pickups/{name}.yaml",
          HEADER.format(what=what) +
          f"template:\n  name: {name}\n  tag: Pickup\n  layer: {PICKUP}\n  components:\n"
          "    - type: Engine.Rigidbody2D\n      id: 1\n      gravityScale: 0\n"
          f"      drag: {fmt(drag)}\n      freezeRotation: true\n"
          f"    - type: Engine.CircleCollider2D\n      id: 2\n      isTrigger: true\n"
          f"      radius: {fmt(size)}\n"
          "    - type: Pickup\n      collider2D: 2\n      rigidbody2D: 1\n"
          f"      pickupEffects: [{listed}]\n      maxSpeed: 14\n      pickupDistance: 0.8\n"
          f"      colliderInactiveTime: {fmt(inactive)}\n"
          f"      carPickupOnly: {'true' if car_only else 'false'}\n"
          "    - type: Engine.SpriteRenderer\n"
          f"      sprite: sprites/game/{sprite}.yaml\n      sortingOrder: 4\n")


def pickups():
    effects = {
        "experience-1": "type: Gearkit.Actors.EffectExperience\n_effectName: Experience\namount: 1\n",
        "experience-5": "type: Gearkit.Actors.EffectExperience\n_effectName: Experience\namount: 5\n",
        "repair-kit": "type: Gearkit.Actors.EffectHealth\n_effectName: Repair kit\npercent: -0.25\n",
        "cash-vault": "type: CashVaultEffect\n_effectName: Cash vault\namount: 250\n"
                      "cashVaultVariable: game/variables/cash-vault.yaml\n",
    }
    for name, body in effects.items():
        write(f"game/pickups/{name}.yaml", HEADER.format(what=f"pickup effect {name}") + body)
    pickup("gem", "gem", ["game/pickups/experience-1.yaml"], "an experience gem")
    pickup("gem-big", "gem-big", ["game/pickups/experience-5.yaml"], "a large experience gem")
    pickup("repair-kit", "heart", ["game/pickups/repair-kit.yaml"], "a repair kit: health back")
    pickup("cash-vault", "vault", ["game/pickups/cash-vault.yaml"],
           "a cash vault: sets the vault's cash for the screens after the run")
    for part in ("wheel", "door", "engine", "bumper"):
        write(f"game/pickups/stack-{part}.yaml",
              HEADER.format(what=f"the {part} stacking on the walker's back") +
              f"type: StackItemEffect\n_effectName: Car part ({part})\n"
              f"itemTemplate: templates/game/pickups/back-{part}.yaml\n")
        # The stack pointer is tilted so that its forward axis runs down the
        # screen; the picture undoes the tilt so it still faces the camera.
        write(f"templates/game/pickups/back-{part}.yaml",
              HEADER.format(what=f"a {part} carried on the walker's back") +
              f"template:\n  name: Back {part}\n  children:\n    - name: Picture\n"
              "      rotation: [-90, 0, 0]\n      scale: [0.7, 0.7, 1]\n      components:\n"
              "        - type: Engine.SpriteRenderer\n"
              f"          sprite: sprites/game/part-{part}.yaml\n          sortingOrder: 9\n")
        pickup(f"part-{part}", f"part-{part}", [f"game/pickups/stack-{part}.yaml"],
               f"a {part} of the wrecked car: the walker carries it back", car_only=False,
               drag=1.5, inactive=0.8, size=0.6)


# ---- effects and the walker --------------------------------------------------

def effects_and_walker():
    write("templates/game/effects/Telegraph.yaml",
          HEADER.format(what="the mark where an air strike will land") +
          "template:\n  name: Telegraph\n  components:\n"
          "    - type: ParticleLifetime\n      lifetime: 0.6\n      startScale: 1.3\n"
          "      endScale: 0.5\n    - type: Engine.SpriteRenderer\n"
          "      sprite: sprites/game/telegraph.yaml\n      sortingOrder: 2\n")
    write("templates/game/effects/CarExplosion.yaml",
          HEADER.format(what="the blast of a wrecked car") +
          f"template:\n  name: CarExplosion\n  layer: {WEAPON}\n  components:\n"
          "    - type: Engine.Rigidbody2D\n      bodyType: Kinematic\n      gravityScale: 0\n"
          "    - type: Engine.CircleCollider2D\n      isTrigger: true\n      radius: 4\n"
          "    - type: HitBox2D\n      power: {BaseValue: 6, Expression: \"b*pow\"}\n"
          "    - type: ParticleLifetime\n      lifetime: 0.5\n      startScale: 0.3\n"
          "      endScale: 1\n  children:\n    - name: Flash\n      scale: [4, 4, 1]\n"
          "      components:\n        - type: Engine.SpriteRenderer\n"
          "          sprite: sprites/game/blast.yaml\n          sortingOrder: 9\n")
    write("templates/game/PlayerOnFoot.yaml",
          HEADER.format(what="the driver on foot after a wreck") +
          "template:\n  name: PlayerOnFoot\n  tag: Player\n"
          f"  layer: {PLAYER}\n  components:\n"
          "    - type: Engine.Rigidbody2D\n      bodyType: Kinematic\n      gravityScale: 0\n"
          "    - type: Engine.CircleCollider2D\n      radius: 0.45\n"
          "    - type: Actor2D\n      id: 1\n      damageable: 3\n"
          "      actorData: game/actors/walker.yaml\n      faction: game/factions/player.yaml\n"
          "      maxMovementSpeed: {BaseValue: 5.5, Expression: \"b\", Value: 5.5}\n"
          "    - type: Gearkit.Actors.Damageable\n      id: 3\n      _owner: 1\n"
          "      faction: game/factions/player.yaml\n"
          "      maxHealth: {BaseValue: 2, Expression: \"b*vit\"}\n"
          "      healthVariable: game/variables/player-health.yaml\n"
          "      damageableEvents:\n        onDeath:\n"
          "          - {target: 7, component: ActorEventReporter, method: Report}\n"
          "    - type: ActorEventReporter\n      id: 7\n      actor: 1\n"
          "      variable: game/variables/player-died.yaml\n"
          "    - type: PlayerEngine\n      _owner: 1\n"
          "      playerCarVariable: game/variables/player-created.yaml\n"
          "      disableOnDeath: true\n"
          "    - type: BackStack\n      stackParent: 5\n      stackPointer: 6\n"
          "      maxCount: 3\n      itemSpacing: 0.7\n"
          "  children:\n"
          "    - name: Body\n      components:\n        - type: Engine.SpriteRenderer\n"
          "          sprite: sprites/game/walker.yaml\n          sortingOrder: 5\n"
          "    - id: 5\n      name: Back\n      children:\n"
          "        - id: 6\n          name: Stack Pointer\n          position: [0, -0.6, 0]\n"
          "          rotation: [90, 0, 0]\n"
          "    - name: Magnet\n"
          f"      layer: {PLAYER}\n      components:\n"
          "        - type: Engine.CircleCollider2D\n          isTrigger: true\n          radius: 3.5\n"
          "        - type: Gearkit.Actors.PickupMagnet\n          _owner: 1\n"
          "          radiusSize: {BaseValue: 3, Expression: \"b+mag\"}\n"
          "        - type: Engine.SpriteRenderer\n          sprite: sprites/game/magnet-ring.yaml\n"
          "          color: \"#FFFFFF40\"\n          sortingOrder: 1\n"
          "    - id: 10\n      name: Pistol\n"
          f"      layer: {WEAPON}\n      components:\n"
          "        - type: Engine.CircleCollider2D\n          isTrigger: true\n          radius: 7\n"
          "        - type: ActorScanner2D\n          id: 11\n          _owner: 1\n"
          "          sortByDistance: true\n"
          "        - type: ProjectileLauncher2D\n          id: 12\n          _owner: 1\n"
          "          projectileTemplate: 22\n          launchPos: 10\n"
          "          burstAmount: {BaseValue: 1, Expression: \"b\"}\n"
          "          launchImpulseFSS: {BaseValue: 14, Expression: \"b\"}\n"
          "        - type: LauncherAutoShoot\n          scanner: 11\n          launcher: 12\n"
          "          cooldown: {BaseValue: 0.5, Expression: \"b\"}\n          updateRotation: true\n"
          "    - name: Templates\n      active: false\n      children:\n"
          f"        - name: Pellet\n          layer: {WEAPON}\n          components:\n"
          "            - type: Engine.Rigidbody2D\n              id: 21\n              gravityScale: 0\n"
          "            - type: Engine.CircleCollider2D\n              id: 23\n"
          "              isTrigger: true\n              radius: 0.12\n"
          "            - type: Projectile2D\n              id: 22\n              rb2d: 21\n"
          "              collider2D: 23\n              hitBox: 24\n              distributor: 25\n"
          f"              timeToLive: 1\n              destroyAgainstLayers: {ENEMY_MASK}\n"
          "              maxSpeed: 25\n"
          "            - type: HitBox2D\n              id: 24\n"
          "              power: {BaseValue: 1, Expression: \"b*pow\"}\n              maxHits: 1\n"
          f"            - type: {OWNED}\n              id: 25\n              ownables: [24]\n"
          "            - type: Engine.SpriteRenderer\n              sprite: sprites/game/bullet.yaml\n"
          "              sortingOrder: 6\n")


if __name__ == "__main__":
    sprites()
    pickups()
    boons()
    effects_and_walker()
