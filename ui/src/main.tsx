import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { installShortcuts } from "./app/shortcuts";
import { markPaint } from "./shell/paint";
import "./styles/index.css";

const root = document.getElementById("root");
if (!root) throw new Error("The page has no #root element");

installShortcuts();
markPaint();

createRoot(root).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
