#!/usr/bin/python3
"""Check that datecolor's pages lead where they say.

Usage: tests/unit/docs_links_test.py TREE

Reads the Markdown pages of the source tree TREE: those at its top
(README.md, CONTRIBUTING.md and the others), docs/*.md and the test
folders' README.md, and reports, one line each, and exits 1 on:
- a relative link, or image, whose file is not in the tree, or whose
  #anchor is not a heading of the page it leads to;
- a page of docs/ that README.md does not link to;
- a path of the tree named in backticks that is not there. In inline code,
  that is each word whose first folder is one of the tree's source folders,
  each word without a folder that ends in .sh or .md (a file at the top of
  the tree) and each packages-*.txt; in code blocks, each word that ends in
  .sh (a script a command runs) or starts with scripts/, and each word that
  starts with tests/, whose folder must be there (a test program built from
  it lives at the same path in the build folder). A word with * must match
  some file.
- a script's usage quoted, in inline code or a code block, as its path and
  nothing but placeholders (SCRATCH-FOLDER, [--arch ARCH | --source],
  LIST...), that differs from every usage line the script gives: the one
  it prints, after "usage:", and those its opening comment shows.
Build folders, installed paths and placeholders are none of these, so the
check needs nothing but the sources, as in the Debian package's build.
"""

import glob
import os
import re
import sys

SOURCE_FOLDERS = {"bench", "cmake", "debian", "docs", "packaging", "scripts",
                  "src", "tests", "tools"}
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
CODE_SPAN = re.compile(r"`([^`]+)`")
FENCE = re.compile(r"^\s*```")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def pages(tree):
    """The Markdown pages of the tree, relative to its top: the top's, README.md
    first, then docs/ and the test folders' READMEs, each in name order."""
    top = sorted(os.path.basename(p) for p in glob.glob(os.path.join(tree, "*.md")))
    found = ["README.md"] + [p for p in top if p != "README.md"]
    for pattern in ("docs/*.md", "tests/*/README.md"):
        found += sorted(os.path.relpath(p, tree)
                        for p in glob.glob(os.path.join(tree, pattern)))
    return found


def split_page(text):
    """The page's lines outside code blocks and those inside them."""
    prose, block_lines, in_block = [], [], False
    for line in text.splitlines():
        if FENCE.match(line):
            in_block = not in_block
        elif in_block:
            block_lines.append(line)
        else:
            prose.append(line)
    return prose, block_lines


def slug(heading):
    """The anchor a heading gets: GitHub's rule, without the backticks."""
    text = heading.replace("`", "").strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    """Every anchor the headings of the Markdown file at path give."""
    with open(path, encoding="utf-8") as f:
        prose, _ = split_page(f.read())
    seen, found = {}, set()
    for line in prose:
        match = HEADING.match(line)
        if match:
            base = slug(match.group(1))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else f"{base}-{count}")
    return found


def link_faults(tree, page, prose):
    """Lines for the page's links that lead nowhere."""
    faults = []
    here = os.path.dirname(os.path.join(tree, page))
    for line in prose:
        for target in LINK.findall(CODE_SPAN.sub("", line)):
            if SCHEME.match(target):
                continue
            path, _, anchor = target.partition("#")
            full = os.path.normpath(os.path.join(here, path)) if path else \
                os.path.join(tree, page)
            inside = os.path.commonpath([full, tree]) == tree
            if not inside or not os.path.exists(full):
                faults.append(f"{page}: link to {target}: no such file in the tree")
            elif anchor and (not full.endswith(".md") or anchor not in anchors(full)):
                faults.append(f"{page}: link to {target}: no such heading")
    return faults


def names_tree_file(word, in_block):
    """Whether a word in backticks names a file or folder of the tree."""
    if in_block:
        return word.endswith(".sh") or word.startswith("scripts/")
    if "/" in word:
        return word.split("/", 1)[0] in SOURCE_FOLDERS
    return word.endswith((".sh", ".md")) or re.fullmatch(r"packages-\S*\.txt", word)


def named_file_faults(tree, page, prose, block_lines):
    """Lines for the paths of the tree that the page names and that are not there."""
    words = [(w, False) for line in prose for span in CODE_SPAN.findall(line)
             for w in span.split()]
    words += [(w, True) for line in block_lines for w in line.split()]
    faults = []
    for word, in_block in words:
        name = word.strip("()[],;:'\"").removeprefix("./")
        if in_block and name.startswith("tests/") and not name.endswith(".sh"):
            if not os.path.isdir(os.path.join(tree, os.path.dirname(name))):
                faults.append(f"{page}: names {name}, whose folder is not in the tree")
            continue
        if not names_tree_file(name, in_block):
            continue
        full = os.path.join(tree, name)
        if not (glob.glob(full) if "*" in name else os.path.exists(full)):
            faults.append(f"{page}: names {name}, which is not in the tree")
    return faults


def readme_link_faults(tree):
    """Lines for the pages of docs/ that README.md does not link to."""
    with open(os.path.join(tree, "README.md"), encoding="utf-8") as f:
        prose, _ = split_page(f.read())
    linked = {os.path.normpath(target.partition("#")[0])
              for line in prose for target in LINK.findall(CODE_SPAN.sub("", line))}
    return [f"README.md: no link to {page}" for page in pages(tree)
            if page.startswith("docs/") and page not in linked]


def usage_args(text):
    """The words of a usage line after the script's path, less a closing
    remark in parentheses."""
    return re.sub(r"\s*\(.*$", "", text).split()


def script_usages(path):
    """The usage lines a script gives, each as its arguments alone: what it
    prints after "usage:" and the lines of its opening comment that show its
    path with placeholders."""
    name = os.path.basename(path)
    usages = set()
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for match in re.finditer(r"usage: (?:\$0|\S*" + re.escape(name) + r")\b([^\n\"}]*)", text):
        usages.add(" ".join(usage_args(match.group(1))))
    for line in text.splitlines():
        if not line.startswith("#"):
            break
        match = re.match(r"#\s+\S*" + re.escape(name) + r"\b(.*)$", line)
        args = usage_args(match.group(1)) if match else []
        if args and all(is_placeholder(w) for w in args):
            usages.add(" ".join(args))
    return usages


def is_placeholder(word):
    """Whether a word of a command stands for what a user puts there, as a
    usage line writes it: an OPTION, --an-option, |, ... or a NAME, in
    brackets or not."""
    bare = word.strip("[]")
    return bare in ("", "|", "...") or re.fullmatch(r"--[a-z-]+", bare) is not None \
        or re.fullmatch(r"[A-Z][A-Z0-9_:-]*(\.\.\.)?", bare) is not None


def usage_faults(tree, page, prose, block_lines):
    """Lines for the scripts' usages the page quotes that their scripts do not give."""
    commands = [span for line in prose for span in CODE_SPAN.findall(line)]
    commands += [line.split("#", 1)[0] for line in block_lines]
    faults = []
    for command in commands:
        words = command.split()
        if len(words) < 2 or not words[0].removeprefix("./").startswith("scripts/") \
                or not all(is_placeholder(w) for w in words[1:]):
            continue
        script = os.path.join(tree, words[0].removeprefix("./"))
        quoted = " ".join(words[1:])
        if os.path.isfile(script) and quoted not in script_usages(script):
            faults.append(f"{page}: quotes `{command.strip()}`, which "
                          f"{words[0]} does not give as its usage")
    return faults


def main():
    if len(sys.argv) != 2:
        print("usage: docs_links_test.py TREE", file=sys.stderr)
        return 2
    tree = os.path.realpath(sys.argv[1])
    faults = []
    for page in pages(tree):
        with open(os.path.join(tree, page), encoding="utf-8") as f:
            prose, block_lines = split_page(f.read())
        faults += link_faults(tree, page, prose)
        faults += named_file_faults(tree, page, prose, block_lines)
        faults += usage_faults(tree, page, prose, block_lines)
    faults += readme_link_faults(tree)
    for fault in faults:
        print(fault)
    print(f"{len(faults)} faults in {len(pages(tree))} pages")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
