// A person's actions on an interactive program, each written both as a line of the native
// headless script and as real input on the page's canvas and keyboard. Before each action
// on the page the program is let settle (it waits for input with nothing left to take),
// which is when the headless script hands over its next line.
'use strict';
const { screenPosition, settled } = require('./support.js');

const scriptKeys = { ' ': 'space', Escape: 'esc', Enter: 'enter' };
const domKeys = { ' ': 'Space' };

const key = (k) => ({
  script: [`key ${scriptKeys[k] || k}`],
  async page(p) { await p.keyboard.press(domKeys[k] || k); },
});

// A line typed at a prompt in text mode: on the page it goes through the command line.
const typeLine = (text) => ({
  script: [`type ${text}`, 'key enter'],
  async page(p) {
    await p.type('#command', text);
    await p.keyboard.press('Enter');
  },
});

const mouse = (x, y) => ({
  script: [`mouse ${x} ${y}`],
  async page(p) {
    const [px, py] = await screenPosition(p, x, y);
    await p.mouse.move(px, py, { steps: 1 });
  },
});

const press = (button) => ({ script: [`press ${button}`], async page(p) { await p.mouse.down({ button }); } });
const release = (button) => ({ script: [`release ${button}`], async page(p) { await p.mouse.up({ button }); } });

// A shot: natively a PNG of the screen, on the page the canvas compared with it later.
const shot = (name) => ({ script: [`shot ${name}`], shot: name });

function scriptOf(actions) {
  return actions.flatMap((a) => a.script);
}

// Plays the actions on the page; returns the canvas's pixels at each shot, by name.
async function play(page, actions, onShot) {
  for (const a of actions) {
    await settled(page);
    if (a.shot) await onShot(a.shot);
    else await a.page(page);
  }
}

module.exports = { key, typeLine, mouse, press, release, shot, scriptOf, play };
