// Browser tests of the page of the output form "edit" with the shapes that
// real tables have: a new row in a table with a list column (a person and
// the names of the children), a text with an emoji and blanks at its ends,
// cells left empty (an emptied cell, a new empty row), which the save leaves
// out and whose column becomes optional, as are the empty texts of a loaded
// table, named in the question too, changes that change the type of
// their column (a decimal written with a comma, a text in a list of words),
// saves that fail, and leaving the page with changes not saved.
// Every check that saves reads the saved file back through the server.
//
//   node edit_test.mjs <velk binary>
//
// Exits non-zero when a check fails.
import fs from "node:fs";
import path from "node:path";
import { check, expect, expectEq, openFormRun, runSuite, waitFor, watchDialogs } from "./harness.mjs";

const [velkBin] = process.argv.slice(2);
if (!velkBin) {
  console.error("usage: node edit_test.mjs <velk binary>");
  process.exit(2);
}

// People with an optional call name and the list of their children's names.
const PERSONS_XML = `<?xml version="1.0" encoding="UTF-8" ?>
<!DOCTYPE PERSONEN [<!ELEMENT PERSONEN (PERSON)*>
<!ELEMENT PERSON (NAME,RUFNAME?,KINDER)>
<!ELEMENT NAME (#PCDATA)>
<!ELEMENT RUFNAME (#PCDATA)>
<!ELEMENT KINDER (KIND)*>
<!ELEMENT KIND (#PCDATA)>
]>
<PERSONEN>
  <PERSON><NAME>Anna</NAME><RUFNAME>Anni</RUFNAME><KINDER><KIND>Ben</KIND><KIND>Cem</KIND></KINDER></PERSON>
  <PERSON><NAME>Bert</NAME><KINDER><KIND>Dora</KIND></KINDER></PERSON>
</PERSONEN>
`;

// Cities with their number of inhabitants.
const CITIES_XML = `<?xml version="1.0" encoding="UTF-8" ?>
<!DOCTYPE STAEDTE [<!ELEMENT STAEDTE (STADT,EINW)*>
<!ELEMENT STADT (#PCDATA)>
<!ELEMENT EINW (#PCDATA)>
]>
<STAEDTE>
  <STADT>Berlin</STADT><EINW>3664088</EINW>
  <STADT>Wien</STADT><EINW>1982097</EINW>
</STAEDTE>
`;

// Cities whose column ORT is a tuple of its own.
const PLACES_XML = `<?xml version="1.0" encoding="UTF-8" ?>
<!DOCTYPE ORTE [<!ELEMENT ORTE (STADT,ORT)*>
<!ELEMENT STADT (#PCDATA)>
<!ELEMENT ORT (PLZ,ORTSNAME)>
<!ELEMENT PLZ (#PCDATA)>
<!ELEMENT ORTSNAME (#PCDATA)>
]>
<ORTE>
  <STADT>Berlin</STADT>
  <ORT><PLZ>10115</PLZ><ORTSNAME>Mitte</ORTSNAME></ORT>
</ORTE>
`;

// People with the list of their children's names, values without names of
// their own.
const CHILDREN_JSON = '[{"name":"Anna","kinder":["Ben","Cem"]},{"name":"Bert","kinder":["Dora"]}]\n';

// Notes of which two are empty texts.
const NOTES_CSV = 'NAME,NOTIZ,NR\nAnna,"",1\nBert,hallo,2\nCarl,"",3\n';

function fill(workdir) {
  fs.writeFileSync(path.join(workdir, "personen.xml"), PERSONS_XML);
  fs.writeFileSync(path.join(workdir, "staedte.xml"), CITIES_XML);
  fs.writeFileSync(path.join(workdir, "orte.xml"), PLACES_XML);
  fs.writeFileSync(path.join(workdir, "kinder.json"), CHILDREN_JSON);
  fs.writeFileSync(path.join(workdir, "notizen.csv"), NOTES_CSV);
}

// The edit page of a table file, ready to be edited.
async function openEdit(context, base, file) {
  const page = await context.newPage();
  const seen = watchDialogs(page);
  await openFormRun(page, base, "edit", "normal", file);
  await page.waitForFunction(() => document.body.isContentEditable);
  return { page, seen };
}

// Puts the caret into the data cell whose text is `text`.
async function caretInto(page, text) {
  const found = await page.evaluate((t) => {
    const td = Array.from(document.querySelectorAll("#table td")).find((c) => c.textContent.trim() === t);
    if (td) putCaret(td);
    return td !== undefined;
  }, text);
  expect(found, `a cell "${text}"`);
}

// Selects the text of the data cell whose text is `text`; what is typed
// next replaces it.
async function selectCell(page, text) {
  const found = await page.evaluate((t) => {
    const td = Array.from(document.querySelectorAll("#table td")).find((c) => c.textContent.trim() === t);
    if (!td) return false;
    const r = document.createRange();
    r.selectNodeContents(td.firstChild);
    getSelection().removeAllRanges();
    getSelection().addRange(r);
    return true;
  }, text);
  expect(found, `a cell "${text}"`);
}

// Puts the caret into cell `i` of the row that holds the caret.
async function caretToColumn(page, i) {
  await page.evaluate((k) => putCaret(currentCell().parentNode.cells[k]), i);
}

const setFileName = (page, name) =>
  page.evaluate((n) => { document.getElementById("filename").textContent = n; }, name);

// Saves through the page; the dialogs it showed.
async function saveAll(page, seen) {
  seen.length = 0;
  await page.evaluate(() => save());
  return seen.slice();
}

// The text form of a table file as the server reads it, without its meta
// part (or in the meta mode asked for).
async function readBack(page, name, meta = "no") {
  return page.evaluate(async ([n, m]) => {
    const a = await (await fetch("/web/calc.cgi", { method: "POST", body: `tab\n80\n${m}\n${n}` })).text();
    return a.replace(/^\n\n/, "");
  }, [name, meta]);
}

async function runChecks(context, base, workdir) {
  const file = (name) => path.join(workdir, name);

  await check("a new row in a table with a list column is saved, its list left empty, opened or typed", async () => {
    const { page, seen } = await openEdit(context, base, "personen.xml");
    await caretInto(page, "Bert");
    await page.keyboard.press("Control+ArrowDown");
    await page.keyboard.type("Zoe");
    const classes = await page.evaluate(() => Array.from(currentCell().parentNode.cells, (c) => c.className));
    expectEq(classes.join("|"), "|TBT4|TBT3", "the new row's cells: a name, an optional name, a list");
    // The list of the next row is opened with Ctrl+Q; that of the last is typed into its cell.
    await page.keyboard.press("Control+ArrowDown");
    await page.keyboard.type("Eva");
    await caretToColumn(page, 2);
    await page.keyboard.press("Control+Q");
    expectEq(await page.evaluate(() => tableOf(currentCell()).rows[0].textContent), "KIND", "the opened list");
    await page.keyboard.type("Ida");
    await caretInto(page, "Eva");
    await page.keyboard.press("Control+ArrowDown");
    await page.keyboard.type("Udo");
    await caretToColumn(page, 2);
    await page.keyboard.type("Jan");
    await setFileName(page, "personen_neu.xml");
    expectEq((await saveAll(page, seen)).join("|"), "wrote personen_neu.xml", "the save answer");
    expectEq(await readBack(page, "personen_neu.xml"),
             "Anna  Anni      Ben\n                Cem\nBert            Dora\nZoe\nEva             Ida\nUdo             Jan",
             "the saved table read back");
    await page.close();
  });

  await check("a text with an emoji and blanks at its ends is saved as typed and the file reads", async () => {
    const { page, seen } = await openEdit(context, base, "personen.xml");
    await page.evaluate(() => {
      const td = Array.from(document.querySelectorAll("#table td")).find((c) => c.textContent === "Anna");
      const r = document.createRange();
      r.selectNodeContents(td.firstChild);
      getSelection().removeAllRanges();
      getSelection().addRange(r);
    });
    await page.keyboard.type(" Zoë 😀 ");
    expectEq(await page.evaluate(() => cellText(currentCell())), " Zoë 😀 ", "the cell holds plain blanks");
    // An emoji is one key of two UTF-16 units: it fills an empty optional cell.
    await caretInto(page, "Bert");
    await caretToColumn(page, 1);
    await page.evaluate(() => document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "😀", bubbles: true })));
    await page.keyboard.insertText("😀");
    expectEq(await page.evaluate(() => currentCell().className.split(" ").pop()), "TBT5", "the optional cell is filled");
    await setFileName(page, "emoji.xml");
    // A blank in a column of words makes it a column of texts.
    expectEq((await saveAll(page, seen)).join("|"),
             "The column NAME holds values of the type WORT; saved, it becomes TEXT:\n" +
             "- \" Zoë 😀 \" is saved as a text\nSave all the same?|wrote emoji.xml",
             "the question and the save answer");
    const xml = fs.readFileSync(file("emoji.xml"), "utf8");
    expect(xml.includes("<NAME> Zoë 😀 </NAME>") && xml.includes("<RUFNAME>😀</RUFNAME>"), `the saved texts: ${xml}`);
    expectEq(await readBack(page, "emoji.xml"),
             " Zoë 😀  Anni      Ben\n                  Cem\nBert    😀         Dora", "the saved table read back");
    await page.close();
  });

  await check("an emptied cell or a new empty row is saved without a value, its column optional with its type", async () => {
    const optional = (...columns) => columns.map(([c, t]) => `The column ${c} becomes optional: ` +
                                                             `an empty cell is saved without a value; its values keep the type ${t}.`)
                                            .join("\n") + "\nSave all the same?";
    // An emptied number cell.
    let { page, seen } = await openEdit(context, base, "staedte.xml");
    await setFileName(page, "staedte_leer.xml");
    await selectCell(page, "1982097");
    await page.keyboard.press("Backspace");
    seen.dismiss = true;
    expectEq((await saveAll(page, seen)).join("|"), optional(["EINW", "ZAHL"]), "the question");
    expect(!fs.existsSync(file("staedte_leer.xml")), "nothing is saved on no");
    await page.keyboard.type("1982097");
    expectEq(await page.evaluate(async () => (await typeChanges(tableText())).length), 0,
             "no question once the number is back");
    await selectCell(page, "1982097");
    await page.keyboard.press("Backspace");
    seen.dismiss = false;
    expectEq((await saveAll(page, seen)).join("|"), `${optional(["EINW", "ZAHL"])}|wrote staedte_leer.xml`, "saved on yes");
    expectEq(await readBack(page, "staedte_leer.xml"), "Berlin 3664088\nWien", "the saved table read back");
    let rules = await readBack(page, "staedte_leer.xml", "both");
    expect(rules.includes(" ! STADT,EINW? l\n") && rules.includes("\nEINW ! ZAHL\n"), `the rules: ${rules}`);
    await page.close();
    // A new row whose cells stay empty.
    ({ page, seen } = await openEdit(context, base, "staedte.xml"));
    await setFileName(page, "staedte_zeile.xml");
    await caretInto(page, "Wien");
    await page.keyboard.press("Control+ArrowDown");
    expectEq((await saveAll(page, seen)).join("|"), `${optional(["STADT", "WORT"], ["EINW", "ZAHL"])}|wrote staedte_zeile.xml`,
             "the question and the save");
    rules = await readBack(page, "staedte_zeile.xml", "both");
    expect(rules.includes(" ! STADT?,EINW? l\n") && rules.includes("\nSTADT ! WORT\n") &&
           rules.includes("\nEINW ! ZAHL\n"), `the rules: ${rules}`);
    await page.close();
  });

  await check("the empty texts of a loaded table are named in the question, as they are saved without a value", async () => {
    const { page, seen } = await openEdit(context, base, "notizen.csv");
    await setFileName(page, "notizen.xml");
    const question = (what) => `The column NOTIZ becomes optional: ${what} saved without a value; ` +
                               "its values keep the type WORT.\nSave all the same?";
    // Only another cell changed.
    await selectCell(page, "2");
    await page.keyboard.type("5");
    seen.dismiss = true;
    expectEq((await saveAll(page, seen)).join("|"), question('2 cells that hold an empty text ("") are'), "the question");
    expect(!fs.existsSync(file("notizen.xml")), "nothing is saved on no");
    // One of them filled, the other named.
    await caretInto(page, "Carl");
    await caretToColumn(page, 1);
    await page.keyboard.type("neu");
    seen.dismiss = false;
    expectEq((await saveAll(page, seen)).join("|"), `${question('a cell that holds an empty text ("") is')}|wrote notizen.xml`,
             "saved on yes");
    expectEq(await readBack(page, "notizen.xml"), "Anna          1\nBert  hallo   5\nCarl  neu     3", "the saved table read back");
    // The saved file holds no empty texts: no question about them.
    expectEq((await saveAll(page, seen)).join("|"), 'Overwrite "notizen.xml" ?|wrote notizen.xml', "saved again");
    await page.close();
  });

  await check("a change of a column's type is saved only when the user agrees to what the question says", async () => {
    const { page, seen } = await openEdit(context, base, "staedte.xml");
    await setFileName(page, "staedte_neu.xml");
    // A decimal written with a comma is a text that sums pass over; a cell
    // left empty beside it makes the column optional too.
    await caretInto(page, "Wien");
    await page.keyboard.press("Control+ArrowDown");
    await page.keyboard.type("Bergen");
    await caretToColumn(page, 1);
    await page.keyboard.type("4200,75");
    await page.keyboard.press("Control+ArrowDown");
    await caretToColumn(page, 0);
    await page.keyboard.type("Oslo");
    const question = "The column EINW holds values of the type ZAHL; saved, it becomes MIXE, " +
                     "a column of mixed values whose texts sums pass over:\n" +
                     "- an empty cell is saved without a value, and EINW becomes optional\n" +
                     "- \"4200,75\" is saved as a text (a decimal number takes a point: 4200.75)\nSave all the same?";
    seen.dismiss = true;
    expectEq((await saveAll(page, seen)).join("|"), question, "a comma decimal");
    expect(!fs.existsSync(file("staedte_neu.xml")), "nothing is saved on no");
    seen.dismiss = false;
    expectEq((await saveAll(page, seen)).join("|"), `${question}|wrote staedte_neu.xml`, "saved on yes");
    expectEq(await readBack(page, "staedte_neu.xml"),
             "Berlin 3664088\nWien   1982097\nBergen 4200,75\nOslo", "the saved table read back");
    expect((await readBack(page, "staedte_neu.xml", "both")).includes("\nEINW ! MIXE\n"), "the file reads back MIXE");
    // Saved, the table is what changes are measured against.
    expectEq((await saveAll(page, seen)).join("|"), "Overwrite \"staedte_neu.xml\" ?|wrote staedte_neu.xml",
             "no question for a change already saved");
    await page.close();
  });

  await check("a list of values without names is named by its column, with the type the file reads back", async () => {
    const { page, seen } = await openEdit(context, base, "kinder.json");
    await selectCell(page, "Ben");
    await page.keyboard.type("Ben Jr");
    await setFileName(page, "kinder_neu.xml");
    expectEq((await saveAll(page, seen)).join("|"),
             "The column KINDER holds values of the type WORT; saved, it becomes MIXE, a column of mixed values:\n" +
             "- \"Ben Jr\" is saved as a text\nSave all the same?|wrote kinder_neu.xml", "the question and the save");
    expect((await readBack(page, "kinder_neu.xml", "both")).includes("\nKINDER ! MIXE\n"), "the file reads back MIXE");
    await page.close();
  });

  await check("leaving the edit page asks first while the table has changes not saved", async () => {
    const { page, seen } = await openEdit(context, base, "staedte.xml");
    const leave = () => page.evaluate(() => setTimeout(() => { location.href = "/web/HilfeM.html"; }, 0));
    await caretInto(page, "Wien");
    await page.keyboard.type("X");
    seen.dismiss = true;
    await leave();
    await waitFor(() => seen.length > 0, "the question");
    expectEq(seen.join("|"), "(beforeunload)", "asked before leaving");
    expect(await page.evaluate(() => document.body.isContentEditable), "the page stayed");
    expect(await page.evaluate(() => document.getElementById("table").textContent.includes("XWien")),
           "the change kept");
    // Saved, the page is left without a question.
    seen.dismiss = false;
    await setFileName(page, "staedte_x.xml");
    expectEq((await saveAll(page, seen)).join("|"), "wrote staedte_x.xml", "saved");
    seen.length = 0;
    await Promise.all([page.waitForNavigation(), leave()]);
    expectEq(seen.join("|"), "", "no question after the save");
    expect(page.url().endsWith("/web/HilfeM.html"), `left: ${page.url()}`);
    await page.close();
  });

  await check("every failure of a save is shown on the page, and the file stays as it was", async () => {
    const { page, seen } = await openEdit(context, base, "orte.xml");
    // A tuple column with a text where its table belongs makes no document.
    await caretInto(page, "Berlin");
    await page.keyboard.press("Control+ArrowDown");
    await caretToColumn(page, 0);
    await page.keyboard.type("Bonn");
    await caretToColumn(page, 1);
    await page.keyboard.type("53111");
    await setFileName(page, "orte.xml");
    const before = fs.readFileSync(file("orte.xml"), "utf8");
    expectEq((await saveAll(page, seen)).join("|"),
             "Overwrite \"orte.xml\" ?|orte.xml was not saved: Die Form xml kann die Zelle ORT (Tupel PLZ,ORTSNAME; " +
               "Regel ORT ! TEXT) nicht tragen",
             "the refusal");
    expectEq(fs.readFileSync(file("orte.xml"), "utf8"), before, "the file is unchanged");
    // A save request that fails on its way.
    await page.route("**/calc.cgi", (r) => (r.request().postData().startsWith("save\n")
      ? r.fulfill({ status: 500, body: "the request failed" }) : r.continue()));
    expectEq((await saveAll(page, seen)).join("|"),
             "Overwrite \"orte.xml\" ?|The table was not saved: the server answered 500: the request failed",
             "a failed request");
    await page.unroute("**/calc.cgi");
    // A body that is not a table is refused and writes nothing.
    const answer = await page.evaluate(async () =>
      (await fetch("/web/calc.cgi", { method: "POST", body: "save\norte.xml\ngarbage ]]] {{" })).text());
    expectEq(answer, "orte.xml was not saved: the table text has \"g\" at character 1 where a table (\"{\") belongs",
             "the answer to a garbage body");
    expectEq(fs.readFileSync(file("orte.xml"), "utf8"), before, "the file is unchanged");
    await page.close();
  });
}

await runSuite(velkBin, fill, ({ context, base, workdir }) => runChecks(context, base, workdir));
