#!/usr/bin/env python3
"""Writes the game's interface scene data/scenes/UI.yaml (the main menu with its
stage carousel, the loading screen and the boon selection screen with its
three cards and icon rows) and the
vector sprites it shows. The cards and slot rows differ only in place and
ids, so they are made here. Run from the root:
    python3 scripts/make-ui-scene.py
"""
import os

import yaml

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")


def write(path, text):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(text.rstrip() + "\n")


class Flow(list):
    """A list written on one line."""


yaml.add_representer(Flow, lambda d, v: d.represent_sequence(
    "tag:yaml.org,2002:seq", v, flow_style=True))


class Ids:
    def __init__(self):
        self.n = 0

    def __call__(self):
        self.n += 1
        return self.n


ids = Ids()


def rect(pos=(0, 0), size=(100, 100), amin=(0.5, 0.5), amax=None, pivot=(0.5, 0.5), rid=None):
    c = {"type": "Engine.RectTransform", "anchorMin": Flow(amin),
         "anchorMax": Flow(amax if amax else amin), "pivot": Flow(pivot),
         "anchoredPosition": Flow(pos), "sizeDelta": Flow(size)}
    if rid:
        c["id"] = rid
    return c


def stretch(rid=None):
    return rect((0, 0), (0, 0), (0, 0), (1, 1), rid=rid)


def image(color="#FFFFFF", sprite=None, iid=None, raycast=False, **extra):
    c = {"type": "Engine.UI.Image", "color": color, "raycastTarget": raycast}
    if sprite:
        c["sprite"] = sprite
    if iid:
        c["id"] = iid
    c.update(extra)
    return c


def text(t, size, align="MiddleCenter", color="#ECEFF4", tid=None):
    c = {"type": "Engine.UI.Text", "text": t, "fontSize": size, "alignment": align,
         "color": color, "raycastTarget": False}
    if tid:
        c["id"] = tid
    return c


def obj(name, components, children=None, oid=None, active=None):
    o = {"name": name}
    if oid:
        o["id"] = oid
    if active is not None:
        o["active"] = active
    o["components"] = components
    if children:
        o["children"] = children
    return o


# ---- sprites ---------------------------------------------------------------

def polygon_sprite(name, points, fill, outline=None, width=0.03, note=""):
    lines = [f"# {note}", "type: Engine.Sprite", "shape: Polygon",
             "points: " + str([list(p) for p in points]).replace(" ", ""),
             f'fillColor: "{fill}"']
    if outline:
        lines += [f'outlineColor: "{outline}"', f"outlineWidth: {width}"]
    write(f"sprites/ui/{name}.yaml", "\n".join(lines))


ROUNDED = [(0.04, 0), (0.96, 0), (1, 0.08), (1, 0.92), (0.96, 1), (0.04, 1), (0, 0.92), (0, 0.08)]
polygon_sprite("card-active", ROUNDED, "#3A2A22", "#F0A04B", 0.02,
               "A weapon card's face: warm, with an orange rim.")
polygon_sprite("card-passive", ROUNDED, "#1F2C3A", "#5FB4F0", 0.02,
               "An upgrade card's face: cool, with a blue rim.")
polygon_sprite("header-active", [(0, 0), (1, 0), (1, 1), (0, 1)], "#F0A04B",
               note="The strip behind a weapon card's name.")
polygon_sprite("header-passive", [(0, 0), (1, 0), (1, 1), (0, 1)], "#5FB4F0",
               note="The strip behind an upgrade card's name.")
polygon_sprite("check", [(0, 0.55), (0.15, 0.7), (0.38, 0.45), (0.85, 1), (1, 0.85), (0.38, 0.1)],
               "#7CD67C", "#1E3A1E", 0.04, "The mark on a taken card.")
polygon_sprite("slot-empty", ROUNDED, "#FFFFFF14", "#FFFFFF40", 0.06,
               "An icon slot with nothing in it.")
polygon_sprite("slot-taken", ROUNDED, "#FFFFFF30", "#FFE08A", 0.06,
               "An icon slot that holds something.")
polygon_sprite("bar", [(0, 0), (1, 0), (1, 1), (0, 1)], "#FFFFFF", note="A plain bar.")

# ---- the boon selection screen -------------------------------------------------

SCREEN, BACKDROP, RV = ids(), ids(), ids()
TAKE_ALL = "game/ads/key-boon-take-all.yaml"


def card(index, y):
    cid, bid, bg, hd, grp, chk = ids(), ids(), ids(), ids(), ids(), ids()
    icon, shadow, name, desc = ids(), ids(), ids(), ids()
    slider, sbg, sfg, fill_rect = ids(), ids(), ids(), ids()
    comps = [
        rect((0, y), (480, 160)),
        image("#FFFFFF", "sprites/ui/card-active.yaml", bg, raycast=True),
        {"type": "Engine.UI.Button", "id": bid},
        {"type": "Engine.CanvasGroup", "id": grp},
        {"type": "BoonUpgradeButton", "id": cid, "button": bid, "background": bg,
         "header": hd, "canvasGroup": grp, "checkMark": chk, "boonIcon": icon,
         "boonIconShadow": shadow, "displayName": name, "description": desc,
         "levelSlider": slider, "levelSliderBG": sbg, "levelSliderForeground": sfg,
         "levelSliderActiveBgColor": "#F0A04B", "levelSliderPassiveBgColor": "#5FB4F0",
         "activeBGSprite": "sprites/ui/card-active.yaml",
         "activeHeaderSprite": "sprites/ui/header-active.yaml",
         "passiveBGSprite": "sprites/ui/card-passive.yaml",
         "passiveHeaderSprite": "sprites/ui/header-passive.yaml", "selectedAlpha": 0.5},
    ]
    children = [
        obj("Header", [rect((0, 0), (-8, 40), (0, 1), (1, 1), (0.5, 1)),
                       image("#FFFFFF", "sprites/ui/header-active.yaml", hd)],
            [obj("Name", [rect((0, 0), (-24, 0), (0, 0), (1, 1)),
                          text("Boon", 24, "MiddleLeft", "#101418", name)])]),
        obj("Icon Shadow", [rect((62, -94), (84, 84), (0, 1), (0, 1)),
                            image("#00000080", None, shadow, preserve=None)]),
        obj("Icon", [rect((58, -90), (84, 84), (0, 1), (0, 1)), image("#FFFFFF", None, icon)]),
        obj("Description", [rect((60, -4), (-150, 70), (0, 0.5), (1, 0.5)),
                            text("", 18, "MiddleLeft", "#DDE3EA", desc)]),
        obj("Level", [rect((60, 18), (-150, 14), (0, 0), (1, 0), (0.5, 0.5)),
                      image("#FFFFFF40", "sprites/ui/bar.yaml", sbg),
                      {"type": "Engine.UI.Slider", "id": slider, "interactable": False,
                       "fillRect": fill_rect, "minValue": 0, "maxValue": 5,
                       "wholeNumbers": True, "value": 0}],
            [obj("Fill", [stretch(fill_rect),
                          image("#FFFFFF", "sprites/ui/bar.yaml", sfg)])]),
        obj("Check", [rect((-40, 0), (64, 64), (1, 0.5), (1, 0.5)),
                      image("#FFFFFF", "sprites/ui/check.yaml")], oid=chk, active=False),
    ]
    for c in children:
        for comp in c["components"]:
            comp.pop("preserve", None)
    return cid, obj(f"Card {index + 1}", comps, children)


def slot_row(name, x, y, count, controller_extra=None, size=52, gap=8):
    row = ids()
    slots, imgs, bgs = [], [], []
    for i in range(count):
        bg, icon = ids(), ids()
        imgs.append(icon)
        bgs.append(bg)
        slots.append(obj(f"Slot {i + 1}",
                         [rect((i * (size + gap) + size / 2, 0), (size, size), (0, 0.5), (0, 0.5)),
                          image("#FFFFFF", "sprites/ui/slot-empty.yaml", bg)],
                         [obj("Icon", [rect((0, 0), (size - 12, size - 12)),
                                       image("#FFFFFF00", None, icon)])]))
    controller = {"type": "ImageSlotsLayoutController", "id": row,
                  "nullBackgroundSprite": "sprites/ui/slot-empty.yaml",
                  "occupiedBackgroundSprite": "sprites/ui/slot-taken.yaml",
                  "slotImages": Flow(imgs), "slotBackgrounds": Flow(bgs)}
    if controller_extra:
        controller.update(controller_extra)
    width = count * (size + gap)
    return row, obj(name, [rect((x, y), (width, size), (0, 0.5), (0, 0.5), (0, 0.5)), controller],
                    slots)


cards = [card(i, y) for i, y in enumerate([230, 55, -120])]
weapons, weapons_row = slot_row("Weapons", 104, 0, 4)
mods, mods_row = slot_row("Upgrades", 104, 0, 4)
extra, extra_row = slot_row("More Upgrades", 344, 0, 2, size=40, gap=6)
extra_weapons, extra_weapons_row = slot_row("More Weapons", 344, 0, 2, size=40, gap=6)
ally_icons, ally_icons_row = slot_row("Allies", 104, 0, 2)
ally_weapons, ally_weapons_row = slot_row("Ally Weapons", 224, 0, 2, size=40, gap=6)
ally_marks, ally_marks_row = slot_row("Ally Upgrades", 324, 0, 2, size=40, gap=6)
allies = ids()


def row_panel(label, y, rows):
    return obj(f"{label} Row", [rect((0, y), (-40, 56), (0, 0), (1, 0), (0.5, 0.5))],
               [obj("Label", [rect((10, 0), (84, 40), (0, 0.5), (0, 0.5), (0, 0.5)),
                              text(label, 16, "MiddleLeft", "#AEB8C4")])] + rows)


screen = obj("Boon Selection Screen", [
    stretch(),
    {"type": "ActorBoonSelectionScreen", "id": SCREEN, "_startShown": False,
     "interstitialEventVar": "game/ads/interstitial-request.yaml",
     "interstitialKey": "game/ads/key-boon-screen-interstitial.yaml",
     "backgroundImage": BACKDROP, "weaponsLayout": weapons, "modsLayout": mods,
     "companionLayoutController": allies, "extraWeaponsLayout": extra_weapons,
     "extraPassivesLayout": extra, "rvButton": RV,
     "boonButtons": Flow([c[0] for c in cards])},
    {"type": "CompanionVariableListener", "variable": "game/boons/companion-joined.yaml",
     "Response": [{"target": SCREEN, "component": "ActorBoonSelectionScreen",
                   "method": "OnCompanionAdded"}]},
    {"type": "AdResultVariableListener", "variable": "game/ads/ad-result.yaml", "key": TAKE_ALL,
     "OnSuccess": [{"target": SCREEN, "component": "ActorBoonSelectionScreen",
                    "method": "OnBoonRVSuccessfull"}]},
    {"type": "RVButton", "adKey": TAKE_ALL},
], [
    obj("Backdrop", [stretch(), image("#0C1218E8", None, BACKDROP, raycast=True)]),
    obj("Title", [rect((0, -30), (-40, 60), (0, 1), (1, 1), (0.5, 1)),
                  text("LEVEL UP!", 44, "MiddleCenter", "#FFD166")]),
    obj("Hint", [rect((0, -84), (-40, 30), (0, 1), (1, 1), (0.5, 1)),
                 text("Choose one", 22, "MiddleCenter", "#AEB8C4")]),
] + [c[1] for c in cards] + [
    obj("Take All", [rect((0, -250), (400, 70)),
                     image("#E9B44C", "sprites/panel.yaml", raycast=True),
                     {"type": "Engine.UI.Button", "onClick": [
                         {"target": RV, "component": "ADEventRaiser", "method": "Raise"}]},
                     {"type": "ADEventRaiser", "variable": "game/ads/rewarded-request.yaml",
                      "key": TAKE_ALL}],
        [obj("Label", [stretch(), text("\u25B6 Watch an ad: take all", 26, "MiddleCenter",
                                       "#1B1F2A")])], oid=RV),
    row_panel("Weapons", 150, [weapons_row, extra_weapons_row]),
    row_panel("Upgrades", 90, [mods_row, extra_row]),
    obj("Allies Row", [rect((0, 30), (-40, 56), (0, 0), (1, 0), (0.5, 0.5)),
                       {"type": "CompanionLayoutController", "id": allies,
                        "companionIconController": ally_icons,
                        "activeImageController": ally_weapons,
                        "passiveImageController": ally_marks}],
        [obj("Label", [rect((10, 0), (84, 40), (0, 0.5), (0, 0.5), (0, 0.5)),
                       text("Allies", 16, "MiddleLeft", "#AEB8C4")]),
         ally_icons_row, ally_weapons_row, ally_marks_row]),
], oid=ids())

# ---- the loading screen ----------------------------------------------------------

FILL, PCT, LOADING = ids(), ids(), ids()
loading = obj("Loading Screen", [
    stretch(),
    image("#15191F", None, raycast=True),
    {"type": "LoadingScreen", "id": LOADING, "_startShown": True,
     "loadStartEvent": "game/variables/load-start.yaml",
     "loadEndEvent": "game/variables/load-end.yaml",
     "progressVariable": "game/variables/loading-pct.yaml",
     "progressFill": FILL, "progressText": PCT},
], [
    obj("Title", [rect((0, 120), (-40, 90), (0, 0.5), (1, 0.5)),
                  text("WRECKWAY", 64, "MiddleCenter", "#FFD166")]),
    obj("Car", [rect((0, 10), (120, 160)), image("#FFFFFF", "sprites/car.yaml")]),
    obj("Bar", [rect((0, -120), (380, 22)), image("#FFFFFF26", "sprites/ui/bar.yaml")],
        [obj("Fill", [stretch(), image("#F0A04B", None, FILL, fields={"type": "Filled"},
                                       fillMethod="Horizontal", fillOrigin=0, fillAmount=0)])]),
    obj("Progress", [rect((0, -160), (-40, 40), (0, 0.5), (1, 0.5)),
                     text("Loading 0%", 22, "MiddleCenter", "#AEB8C4", PCT)]),
])

# ---- the main menu ---------------------------------------------------------------

polygon_sprite("card-stage", ROUNDED, "#1B222C", "#F0A04B", 0.015,
               "A stage card in the menu's carousel: dark, with an orange rim.")

# Stage 1's ground has the ground's own colours; the other stages set theirs.
GROUND_DEFAULTS = {"lightTile": "#574F40", "darkTile": "#4D4738", "stone": "#807A70",
                   "tuft": "#547338", "crack": "#332E24", "stain": "#211F1C8C"}


def load(path):
    with open(os.path.join(ROOT, path)) as f:
        return yaml.safe_load(f)


def stage_cards():
    """Each stage in play order, with what its card shows."""
    out = []
    names = sorted(n for n in os.listdir(os.path.join(ROOT, "game", "stages"))
                   if n.endswith(".yaml"))
    for n in names:
        data = load(f"game/stages/{n}")
        scene = load(f"scenes/{data['sceneAssetName']}.yaml")
        ground, waves = dict(GROUND_DEFAULTS), None
        for o in scene["objects"]:
            for c in o.get("components", []):
                if c.get("type") == "GroundPattern":
                    ground.update({k: v for k, v in c.items() if k in GROUND_DEFAULTS})
                if c.get("type") == "EnemySpawnManager":
                    waves = load(c["enemyWaveConfig"])
        boss = min((w["SpanMinutes"][0] for w in waves["intervalWaves"]
                    if "Boss" in w["TemplateActorSpawn"]), default=None)
        out.append({"asset": f"game/stages/{n}", "name": data["stageName"],
                    "description": data["stageDescription"], "ground": ground, "boss": boss})
    return out


CARD_W, CARD_H, CARD_STEP = 360, 380, 400  # the card, and the distance between cards


def ground_preview(ground):
    """A window onto the stage's ground: two-shade tiles and a few landmarks."""
    tiles = []
    for row in range(2):
        for col in range(4):
            shade = ground["lightTile"] if (row + col) % 2 == 0 else ground["darkTile"]
            tiles.append(obj(f"Tile {row * 4 + col + 1}",
                             [rect((col * 80 + 40, -row * 80 - 40), (80, 80), (0, 1), (0, 1)),
                              image(shade)]))
    marks = [("Stone", ground["stone"], (70, -50), (22, 16)),
             ("Stone", ground["stone"], (230, -120), (16, 12)),
             ("Tuft", ground["tuft"], (150, -40), (26, 10)),
             ("Crack", ground["crack"], (260, -50), (40, 5)),
             ("Stain", ground["stain"], (110, -125), (44, 22))]
    for label, colour, pos, size in marks:
        tiles.append(obj(label, [rect(pos, size, (0, 1), (0, 1)), image(colour)]))
    return obj("Ground", [rect((0, -56), (320, 160), (0.5, 1), (0.5, 1), (0.5, 1)),
                          image("#000000")], tiles)


def stage_card(index, stage):
    boss = stage["boss"]
    when = f"Boss at {int(boss)}:{int(round((boss % 1) * 60)):02d}" if boss is not None else ""
    return obj(f"Stage Card {index + 1}", [
        rect((index * CARD_STEP, 0), (CARD_W, CARD_H), (0, 0.5), (0, 0.5)),
        image("#FFFFFF", "sprites/ui/card-stage.yaml"),
    ], [
        obj("Number", [rect((0, -8), (-24, 44), (0, 1), (1, 1), (0.5, 1)),
                       text(f"STAGE {index + 1}", 30, "MiddleCenter", "#FFD166")]),
        ground_preview(stage["ground"]),
        obj("Name", [rect((0, 112), (-24, 40), (0, 0), (1, 0), (0.5, 0.5)),
                     text(stage["name"], 30, "MiddleCenter", "#ECEFF4")]),
        obj("Description", [rect((0, 64), (-40, 48), (0, 0), (1, 0), (0.5, 0.5)),
                            text(stage["description"], 18, "MiddleCenter", "#AEB8C4")]),
        obj("Boss", [rect((0, 24), (-40, 26), (0, 0), (1, 0), (0.5, 0.5)),
                     text(when, 18, "MiddleCenter", "#E8423A")]),
    ])


def main_menu():
    stages = stage_cards()
    span = (len(stages) - 1) * CARD_STEP  # the scroll range: one step per card
    MENU, CAROUSEL, SCROLL, BAR, HANDLE = ids(), ids(), ids(), ids(), ids()
    TRACK, ITEMS, NUMBER, NAME, RAISER, WALLET = ids(), ids(), ids(), ids(), ids(), ids()
    carousel = obj("Carousel", [
        rect((0, 105), (0, CARD_H + 20), (0, 0.5), (1, 0.5)),
        # Catches the drags over the whole strip, cards or not.
        image("#FFFFFF00", raycast=True),
        {"type": "Engine.UI.ScrollRect", "id": SCROLL, "content": TRACK, "horizontal": True,
         "vertical": False, "movementType": "Elastic", "inertia": False,
         "horizontalScrollbar": BAR},
        {"type": "CarouselSelection", "id": CAROUSEL, "scrollRect": SCROLL, "scrollbar": BAR,
         "contentParent": ITEMS, "selectionWindowWidth": 200},
    ], [
        # The scrolled content: the strip's width plus the scroll range, so
        # scroll offset i * step centres card i; the cards' row sits inside it
        # half a strip from either end.
        obj("Track", [rect((0, 0), (span, 0), (0, 0), (1, 1), (0, 0.5), rid=TRACK)], [
            obj("Items", [rect((0, 0), (span, CARD_H), rid=ITEMS)],
                [stage_card(i, s) for i, s in enumerate(stages)]),
        ]),
    ])
    scrollbar = obj("Scrollbar", [
        rect((0, -110), (240, 8)),
        image("#FFFFFF26", "sprites/ui/bar.yaml", raycast=True),
        {"type": "Engine.UI.Scrollbar", "id": BAR, "handleRect": HANDLE, "direction": "LeftToRight",
         "value": 0, "size": 0.4},
    ], [obj("Handle", [stretch(HANDLE), image("#F0A04B", "sprites/ui/bar.yaml")])])
    play = obj("Play Button", [
        rect((0, 200), (340, 100), (0.5, 0), (0.5, 0)),
        image("#E9B44C", "sprites/panel.yaml", raycast=True),
        {"type": "Engine.UI.Button", "onClick": [
            {"target": RAISER, "component": "VoidVariableRaiser", "method": "Raise"},
            {"target": MENU, "component": "MainMenuScreen", "method": "SetVisible",
             "argument": False}]},
        {"type": "VoidVariableRaiser", "id": RAISER, "variable": "game/variables/level-start.yaml"},
    ], [obj("Label", [stretch(), text("PLAY \u25B6", 44, "MiddleCenter", "#1B1F2A")])])
    screen = obj("Main Menu", [
        stretch(),
        image("#12161DF8", None, raycast=True),
        {"type": "MainMenuScreen", "id": MENU, "_startShown": False,
         "selectedStageVariable": "game/variables/selected-stage.yaml",
         "stageNameText": NAME, "stageNumberText": NUMBER, "carousel": CAROUSEL,
         "stageDataList": Flow([s["asset"] for s in stages])},
    ], [
        obj("Title", [rect((0, -30), (-40, 80), (0, 1), (1, 1), (0.5, 1)),
                      text("WRECKWAY", 64, "MiddleCenter", "#FFD166")]),
        obj("Wallet", [rect((0, -108), (-40, 34), (0, 1), (1, 1), (0.5, 1)),
                       text("$0", 26, "MiddleCenter", "#FFE066", WALLET),
                       {"type": "IntVariableText", "variable": "game/variables/wallet.yaml",
                        "textLabel": WALLET, "text": "$[val]"}]),
        obj("Hint", [rect((0, -142), (-40, 30), (0, 1), (1, 1), (0.5, 1)),
                     text("Swipe to choose a stage", 20, "MiddleCenter", "#AEB8C4")]),
        carousel,
        scrollbar,
        obj("Stage Number", [rect((0, -150), (-40, 50), (0, 0.5), (1, 0.5)),
                             text("Stage 1", 40, "MiddleCenter", "#FFD166", NUMBER)]),
        obj("Stage Name", [rect((0, -192), (-40, 36), (0, 0.5), (1, 0.5)),
                           text("", 28, "MiddleCenter", "#ECEFF4", NAME)]),
        play,
    ], oid=ids())
    # Always active, so it hears the event while the menu is hidden.
    opener = obj("Main Menu Opener", [
        {"type": "Gearkit.Variables.VoidVariableListener",
         "variable": "game/variables/show-menu.yaml",
         "Response": [{"target": MENU, "component": "MainMenuScreen", "method": "SetVisible",
                       "argument": True}]}])
    return screen, opener


menu, menu_opener = main_menu()

scene = {
    "name": "UI",
    "objects": [
        obj("EventSystem", [{"type": "Engine.EventSystems.EventSystem"},
                            {"type": "Engine.EventSystems.StandaloneInputModule"}]),
        obj("UI Manager", [{"type": "UIManager", "timeStoppingScreens": Flow([screen["id"]])}]),
        menu_opener,
        obj("Canvas", [{"type": "Engine.RectTransform"},
                       {"type": "Engine.Canvas", "sortingOrder": 20,
                        "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": Flow([540, 960]),
                        "matchWidthOrHeight": 0.5}],
            [obj("Safe Area", [stretch(), {"type": "SafeArea"}], [menu, screen, loading])]),
    ],
}

header = ("# Written by scripts/make-ui-scene.py: the interface scene, loaded beside the\n"
          "# boot scene and kept for the whole run. The main menu opens on the show-menu\n"
          "# event; the boon selection screen pauses the game while it is open; the\n"
          "# loading screen covers every load.\n")
write("scenes/UI.yaml", header + yaml.dump(scene, sort_keys=False, allow_unicode=True, width=100))
