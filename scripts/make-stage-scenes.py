#!/usr/bin/env python3
"""Writes the scenes of stages 2 and 3 from stage 1's (data/scenes/stage-01.yaml):
the same car, HUD and systems, with each stage's own waves and ground. Run from
the root after changing stage 1:
    python3 scripts/make-stage-scenes.py
"""
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")

# Each stage's look: the ground's tiles and landmarks, as "#RRGGBB[AA]".
STAGES = {
    2: {"title": "Stage 2: dry sand flats, the waves of stage 1 sooner and fuller.",
        "ground": {"lightTile": "#9E855C", "darkTile": "#917851", "stone": "#C4B79C",
                   "tuft": "#8C7F40", "crack": "#665238", "stain": "#4D382680",
                   "tyre": "#261F1A"}, "seed": 2},
    3: {"title": "Stage 3: a quarry of ash and embers, the densest waves and an early boss.",
        "ground": {"lightTile": "#42454D", "darkTile": "#383B42", "stone": "#73737A",
                   "tuft": "#B8462A", "crack": "#1F1F24", "stain": "#5C1A0D88",
                   "tyre": "#0D0D0F"}, "seed": 3},
}


def replace_once(text, old, new):
    if text.count(old) != 1:
        raise SystemExit(f"stage-01.yaml: expected one {old!r}, found {text.count(old)}")
    return text.replace(old, new)


def main():
    with open(os.path.join(ROOT, "scenes", "stage-01.yaml")) as f:
        base = f.read()
    first = base.splitlines()[0]
    for n, stage in STAGES.items():
        tag = f"{n:02d}"
        text = replace_once(base, first + "\n",
                            f"# {stage['title']}\n# Written by scripts/make-stage-scenes.py "
                            "from stage-01.yaml.\n")
        text = replace_once(text, "name: Stage-01\n", f"name: Stage-{tag}\n")
        text = replace_once(text, "enemyWaveConfig: game/waves/stage-01.yaml",
                            f"enemyWaveConfig: game/waves/stage-{tag}.yaml")
        ground = "".join(f'        {k}: "{v}"\n' for k, v in stage["ground"].items())
        text = replace_once(text, "        tileSize: 4\n        seed: 1\n",
                            f"        tileSize: 4\n        seed: {stage['seed']}\n" + ground)
        with open(os.path.join(ROOT, "scenes", f"stage-{tag}.yaml"), "w") as f:
            f.write(text)


main()
