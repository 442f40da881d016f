#!/usr/bin/env python3
"""The program's translation catalogues (translations/*.ts), kept in step with the sources.

  translations.py update [--lupdate PATH]   refresh the catalogues in place
  translations.py check  [--lupdate PATH]   fail when a text would ship untranslated

The texts in the code are Chinese, so the Chinese catalogue repeats each source text as its
finished translation (update fills those in); the English one is filled by hand.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCES = ["src", "libs"]
CATALOGUES = {"tolvane_zh_CN.ts": "zh_CN", "tolvane_en.ts": "en"}
SOURCE_LANGUAGE = "zh_CN"


def lupdate(tool, catalogue, language):
    subprocess.run(
        [tool, "-silent", "-no-obsolete", "-locations", "none", "-extensions", "cpp,h",
         "-source-language", SOURCE_LANGUAGE, "-target-language", language]
        + [os.path.join(ROOT, d) for d in SOURCES] + ["-ts", catalogue],
        check=True)


def messages(catalogue):
    tree = ET.parse(catalogue)
    for context in tree.getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            yield tree, name, message


def fill_sources(catalogue):
    """The Chinese catalogue: every text is its own translation."""
    tree = ET.parse(catalogue)
    changed = False
    for message in tree.getroot().iter("message"):
        translation = message.find("translation")
        source = message.findtext("source")
        if translation is None:
            translation = ET.SubElement(message, "translation")
        if translation.get("type") == "unfinished" or translation.text != source:
            if message.get("numerus") == "yes":
                continue
            translation.text = source
            translation.attrib.pop("type", None)
            changed = True
    if changed:
        with open(catalogue, "wb") as out:
            out.write(b'<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n')
            tree.write(out, encoding="utf-8", xml_declaration=False)
            out.write(b"\n")


def unfinished(catalogue):
    missing = []
    for _, context, message in messages(catalogue):
        translation = message.find("translation")
        kind = None if translation is None else translation.get("type")
        if kind in ("vanished", "obsolete"):
            continue
        empty = translation is None or (message.get("numerus") != "yes" and not (translation.text or "").strip())
        if kind == "unfinished" or empty:
            missing.append(f"{context}: {message.findtext('source')!r}")
    return missing


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("action", choices=["update", "check"])
    parser.add_argument("--lupdate", default=shutil.which("lupdate") or "/usr/lib/qt6/bin/lupdate")
    args = parser.parse_args()
    folder = os.path.join(ROOT, "translations")

    if args.action == "update":
        for name, language in CATALOGUES.items():
            path = os.path.join(folder, name)
            lupdate(args.lupdate, path, language)
            if language == SOURCE_LANGUAGE:
                fill_sources(path)
                lupdate(args.lupdate, path, language)  # back to lupdate's own layout
            left = unfinished(path)
            if left:
                print(f"{name}: {len(left)} texts still to translate:")
                print("\n".join("  " + text for text in left))
        return 0

    # The check works on copies, so the checkout is never changed by a test run.
    failed = False
    with tempfile.TemporaryDirectory() as scratch:
        for name, language in CATALOGUES.items():
            copy = os.path.join(scratch, name)
            shutil.copy(os.path.join(folder, name), copy)
            lupdate(args.lupdate, copy, language)
            left = unfinished(copy)
            if language == SOURCE_LANGUAGE:
                left += [f"{context}: {message.findtext('source')!r} is translated differently"
                         for _, context, message in messages(copy)
                         if message.find("translation") is not None
                         and message.find("translation").get("type") is None
                         and message.findtext("translation") != message.findtext("source")]
            if left:
                failed = True
                print(f"{name}: texts without a finished translation "
                      f"(run scripts/update-translations.sh, then translate):")
                print("\n".join("  " + text for text in left))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
