#!/usr/bin/env python3
"""Checks that our code keeps to its layers, without building.

The layers and what each may see are declared once, in each folder's CMakeLists.txt (fm_add_layer: LAYERS and
JUCE) and in cmake/FuzzMarlinLayers.cmake (which JUCE module includes which). From those this script derives,
for every source file of a layer:
  - the folders of ours it may include: its own and those of the layers below it;
  - the JUCE modules it may include: those its layer and the layers below declare, with what they include;
and it also checks that nothing below the interface layers includes a component header directly, and that
every source file of a layer folder is in that layer's source list. Each offending line is printed; the exit
status is 1 when there is one.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]

# The one call upwards: the processor's createEditor reaches the editor's factory.
ALLOWED_UPWARD = {("plugin/FuzzMarlinProcessor.cpp", "editor/EditorFactory.h")}

# The interface layers (those above the processor stack) may include component headers directly.
COMPONENT_MODULES = {"juce_gui_basics", "juce_gui_extra", "juce_opengl"}
PROCESSOR_LAYER = "plugin"
# The settings file applies the stored desktop scale on load (juce::Desktop), as the settings format asks.
COMPONENT_HEADER_EXCEPTIONS = {("core/SettingsFile.cpp", "juce_gui_basics")}


def parse_cmake_list(text, keyword, keywords):
    m = re.search(r"\b%s\b(.*?)(?=\b(?:%s)\b|\)|$)" % (keyword, "|".join(keywords)), text, re.S)
    return m.group(1).split() if m else []


def read_layers():
    layers = {}
    for cmake in sorted(ROOT.glob("*/CMakeLists.txt")):
        text = re.sub(r"#.*", "", cmake.read_text())
        m = re.search(r"fm_add_layer\(\s*(\w+)(.*?)\)", text, re.S)
        if not m:
            continue
        name, body = m.group(1), m.group(2)
        keys = ["LAYERS", "JUCE", "SOURCES"]
        layers[name] = {
            "lower": parse_cmake_list(body, "LAYERS", keys),
            "juce": parse_cmake_list(body, "JUCE", keys),
            "sources": set(parse_cmake_list(body, "SOURCES", keys)),
        }
    return layers


def read_juce_deps():
    text = (ROOT / "cmake" / "FuzzMarlinLayers.cmake").read_text()
    deps = {}
    for m in re.finditer(r"set\(FM_JUCE_DEPS_(\w+)\s*([^)]*)\)", text):
        deps[m.group(1)] = [d for d in m.group(2).split() if d != '""']
    return deps


def closure(start, edges):
    seen, todo = set(), list(start)
    while todo:
        item = todo.pop()
        if item not in seen:
            seen.add(item)
            todo.extend(edges.get(item, []))
    return seen


def main():
    layers = read_layers()
    juce_deps = read_juce_deps()
    lower_edges = {name: info["lower"] for name, info in layers.items()}

    visible_layers = {name: closure([name], lower_edges) for name in layers}
    interface_layers = {name for name, seen in visible_layers.items() if PROCESSOR_LAYER in seen} - {PROCESSOR_LAYER}
    problems = []

    for name, info in sorted(layers.items()):
        modules = closure([m for layer in visible_layers[name] for m in layers[layer]["juce"]], juce_deps)
        folder = ROOT / name
        for path in sorted(folder.rglob("*")):
            if path.suffix not in (".h", ".cpp") or "CMakeLists" in path.name:
                continue
            rel = path.relative_to(ROOT).as_posix()
            in_folder = path.relative_to(folder).as_posix()
            if in_folder not in info["sources"] and not (
                (name, in_folder) in {("standalone", "StndlMain.cpp"), ("plugin", "PluginEntry.cpp")}
            ):
                problems.append(f"{rel}: not in the source list of {name}/CMakeLists.txt")

            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                quoted = re.match(r'\s*#\s*include\s+"([^"/]+)/([^"]+)"', line)
                if quoted:
                    target_folder = quoted.group(1)
                    target = f"{target_folder}/{quoted.group(2)}"
                    if target_folder in layers and target_folder not in visible_layers[name]:
                        if (rel, target) not in ALLOWED_UPWARD:
                            problems.append(f"{rel}:{number}: {name} includes {target} from the higher layer {target_folder}")
                    continue

                angled = re.match(r"\s*#\s*include\s+<(juce_\w+)/", line)
                if angled:
                    module = angled.group(1)
                    if module not in modules:
                        problems.append(f"{rel}:{number}: {name} includes the JUCE module {module}, which it does not declare")
                    elif module in COMPONENT_MODULES and name not in interface_layers \
                            and (rel, module) not in COMPONENT_HEADER_EXCEPTIONS:
                        problems.append(f"{rel}:{number}: {name} is below the interface layers but includes {module}")

    for problem in problems:
        print(problem)
    if problems:
        print(f"check-layers: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    print(f"check-layers: {len(layers)} layers keep to their order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
